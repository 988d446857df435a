#!/usr/bin/env bash
# The real game in a real (virtual) X window: it starts, draws its boot screen, and Escape ends it
# with exit code 0. Usage: sdl_game_smoke.sh ZEVGAME_PATH WORK_FOLDER
set -euo pipefail
game=$1
work=$2
rm -rf "$work" && mkdir -p "$work/appdata"
cd "$(dirname "$game")"
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  SDL_AUDIODRIVER=dummy APPDATA="$1/appdata" "$2" & pid=$!
  sleep 4
  import -window root "$1/screen.png"
  xdotool key Escape
  for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "the game did not end on Escape"; kill $pid; exit 1; fi
  wait $pid' _ "$work" "$game"
# Something other than black must be on the screen: the boot screen's white and green text.
colours=$(convert "$work/screen.png" -format %k info:)
echo "colours on screen: $colours"
[ "$colours" -gt 3 ]
