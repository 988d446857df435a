#!/usr/bin/env bash
# The real game in a virtual X server with openbox as the window manager:
# - F12 keeps the screen on the boot screen, the calibration and the notice card;
# - F11 to a window, then five round trips to full screen and back leave the window where it was;
# - after Escape the window file the game wrote brings the next start back to the same place;
# - a chosen 800 x 600 mode fills a 1024 x 768 screen (whole multiples do not fit; aspect kept).
# Usage: sdl_window_memory_test.sh ZEVGAME_PATH WORK_FOLDER
set -euo pipefail
game=$1
work=$2
rm -rf "$work" && mkdir -p "$work/appdata" "$work/pictures"
cd "$(dirname "$game")"

session() {
  local work=$1 game=$2
  openbox & sleep 1
  export APPDATA="$work/appdata" XDG_PICTURES_DIR="$work/pictures" SDL_AUDIODRIVER=dummy
  geometry() { xdotool getwindowgeometry "$(xdotool search --pid "$1" 2>/dev/null | tail -1)" | tr '\n' ' '; }
  "$game" 2>"$work/stderr1.txt" & local pid=$!
  # The boot, the calibration after it, the notice card last (each F12 held for a frame or two).
  sleep 1; xdotool keydown F12 sleep 0.1 keyup F12
  sleep 3.2; xdotool keydown F12 sleep 0.1 keyup F12
  sleep 4; xdotool keydown F12 sleep 0.1 keyup F12
  sleep 1
  xdotool key F11; sleep 2
  geometry $pid >"$work/places.txt"; echo >>"$work/places.txt"
  for trip in 1 2 3 4 5; do
    xdotool key F11; sleep 1; xdotool key F11; sleep 1.2
    geometry $pid >>"$work/places.txt"; echo >>"$work/places.txt"
  done
  xdotool key Escape
  wait $pid
  "$game" 2>"$work/stderr2.txt" & pid=$!
  sleep 4
  geometry $pid >>"$work/places.txt"; echo >>"$work/places.txt"
  xdotool key Escape
  wait $pid
}

fills() {
  local work=$1 game=$2
  mkdir -p "$work/appdata800/vaskel"
  # The settings file with 800 x 600 asked for, the rest as the defaults (big-endian fields).
  { printf 'ZINI\0\0\001\030\0\0\0\0\003\040\002\130\0\0\377\016\0\0\0\002'; head -c 264 /dev/zero; } \
    >"$work/appdata800/vaskel/zev.ini"
  APPDATA="$work/appdata800" SDL_AUDIODRIVER=dummy "$game" 2>/dev/null & local pid=$!
  sleep 4
  import -window root "$work/mode800.png"
  xdotool key Escape
  wait $pid
}

xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$(declare -f session); session \"\$@\"" _ "$work" "$game"
xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$(declare -f fills); fills \"\$@\"" _ "$work" "$game"

status=0
echo "window places (after F11, after each round trip, after a restart):"
cat "$work/places.txt"
if [ "$(sort -u "$work/places.txt" | wc -l)" -ne 1 ]; then echo "the window moved"; status=1; fi
memory="$work/appdata/vaskel/zevgame-window"
head -1 "$memory" | grep -q '^# ' || { echo "the window file lacks the game's comment line"; status=1; }
grep -qx 'fullscreen 0' "$memory" || { echo "the window file does not say windowed"; cat "$memory"; status=1; }

shots=("$work"/pictures/zev/zev-*.png)
echo "screen shots: ${#shots[@]}"
if [ "${#shots[@]}" -ne 3 ]; then echo "F12 did not keep the boot, the calibration and the notice card"; status=1; fi
if [ "${#shots[@]}" -ge 2 ] && cmp -s "${shots[0]}" "${shots[2]:-${shots[1]}}"; then
  echo "the screen shots are all the same picture"; status=1
fi
for shot in "${shots[@]}"; do
  [ "$(identify -format '%wx%h' "$shot")" = 400x300 ] || { echo "$shot is not the mode's picture"; status=1; }
done

# The mode's grey border (palette index 1 after the gamma correction) reaches the screen's edges.
box=$(convert "$work/mode800.png" -fill black -fuzz 3% +opaque 'rgb(36,36,36)' -bordercolor black -border 1 \
      -format '%@' info:)
echo "800 x 600 mode on 1024 x 768: its border spans $box (one pixel added around the screen)"
[ "$box" = "1024x768+1+1" ] || { echo "the 800 x 600 mode does not fill the screen"; status=1; }
exit $status
