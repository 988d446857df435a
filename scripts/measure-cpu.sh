#!/usr/bin/env bash
# How much of one processor core zevgame takes on one screen, in a virtual X server:
#
#   scripts/measure-cpu.sh [-b BUILD] [-s SECONDS] [-r WIDTHxHEIGHT] [-i ZEV_INI] SCREEN
#   scripts/measure-cpu.sh [...] -w SECONDS_BEFORE [-k "XDOTOOL ACTIONS"] custom
#
# SCREEN is one of
#   boot      the boot screen while it checks and loads (its first 3.5 seconds; the boot is short)
#   fatal     the boot screen held by its fatal ending (the stage map left out), for SECONDS
#   notice    the notice card, held with button 0 as soon as it shows, for SECONDS
#   service   the service menu, opened by holding button 3 through the boot, for SECONDS
#   custom    whatever the keys lead to: the actions (xdotool's key, keydown, keyup, sleep ...)
#             run after -w seconds, then the measurement starts; keys meant for the game must stay
#             down for a frame or more ("keydown z sleep 0.1 keyup z"), as it reads the keyboard's
#             state once a frame
# SECONDS defaults to 30, the virtual screen to 1024x768 at 24 bits. Each run starts from a fresh
# per-user folder, with default settings or the settings file given with -i. It prints the game's
# share of one core (all its threads, then each thread that worked) and that of the X server this
# run started (not any other on the machine), and leaves the last screen in the work folder as
# screen.png.
set -euo pipefail

# One run inside the virtual server (the script calls itself there): start, wait, press, measure,
# look, quit.
if [ "${1:-}" = --inside ]; then
  work=$2 before=$3 keys=$4 seconds=$5 wait_for=$6
  cd "$work/game"
  APPDATA="$work/appdata" ./zevgame >"$work/game.log" 2>&1 &
  game=$!
  # The virtual server this run started: the Xvfb serving our DISPLAY (others may run beside it).
  server=0
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = Xvfb ] || continue
    if tr '\0' '\n' <"$p/cmdline" 2>/dev/null | grep -qx -- "$DISPLAY"; then server=${p#/proc/}; break; fi
  done
  [ "$server" -gt 0 ] || { echo "the virtual X server of $DISPLAY was not found" >&2; exit 1; }
  sleep "$before"
  # shellcheck disable=SC2086
  [ -n "$keys" ] && xdotool $keys
  if [ "$wait_for" = notice ]; then
    # The card's brightest red, green and blue swatches, found through the display mode's grey
    # border (palette index 1 after the gamma correction) whatever the scale; then button 0.
    for _ in $(seq 1 100); do
      import -window root "$work/look.png" 2>/dev/null || true
      read -r mw mh mx my <<<"$(convert "$work/look.png" -fill black -fuzz 3% +opaque 'rgb(36,36,36)' \
        -bordercolor black -border 1 -format '%@' info: | tr 'x+' '  ')"
      seen=$(awk -v mw="$mw" -v mx="$mx" -v my="$my" 'BEGIN { s = mw / 400
        for (r = 0; r < 3; ++r) printf "%%[pixel:p{%d,%d}] ", mx - 1 + (88 + 172) * s, my - 1 + (6 + 44 + 8 * r) * s }' |
        xargs -0 -I{} convert "$work/look.png" -format {} info: 2>/dev/null || true)
      [ "$seen" = "srgb(255,0,0) srgb(0,255,0) srgb(0,0,255) " ] && break
      sleep 0.2
    done
    # Held for a few frames: the game reads the keyboard's state once a frame.
    xdotool keydown z sleep 0.1 keyup z
  fi
  ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
  threads() { for t in /proc/$game/task/*; do echo "${t##*/} $(tr ' ' _ <"$t/comm") $(ticks "$game/task/${t##*/}")"; done | sort; }
  threads >"$work/threads0"
  g0=$(ticks $game); x0=$(ticks "$server"); t0=$(date +%s.%N)
  sleep "$seconds"
  g1=$(ticks $game); x1=$(ticks "$server"); t1=$(date +%s.%N)
  threads >"$work/threads1"
  import -window root "$work/screen.png" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 50); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  kill $game 2>/dev/null || true
  wait $game 2>/dev/null || true
  awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" 'BEGIN {
    s = t1 - t0
    printf "zevgame %.1f %% of one core, the X server %.1f %%, over %.1f s\n", 100 * g / hz / s, 100 * x / hz / s, s }'
  # Each thread that worked meanwhile, and its share (threads that began or ended are left out).
  join "$work/threads0" "$work/threads1" | awk -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" '
    $5 > $3 { printf "  thread %s: %.2f %%\n", $2, 100 * ($5 - $3) / hz / (t1 - t0) }'
  exit 0
fi

build=build/release
seconds=30
resolution=1024x768
before=0
keys=""
settings=""
while getopts "b:s:r:w:k:i:" option; do
  case $option in
    b) build=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) resolution=$OPTARG ;;
    w) before=$OPTARG ;;
    k) keys=$OPTARG ;;
    i) settings=$(realpath "$OPTARG") ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
screen=${1:-}
build=$(cd "$build" && pwd)
work=$(mktemp -d)
mkdir -p "$work/appdata" "$work/game"
cp "$build/zevgame" "$build/zev.dat" "$build/zev.ixm" "$work/game/"
[ -f "$build/zev.map" ] && cp "$build/zev.map" "$work/game/"
if [ -n "$settings" ]; then mkdir -p "$work/appdata/vaskel" && cp "$settings" "$work/appdata/vaskel/zev.ini"; fi

case $screen in
  boot) seconds=3.5 ;;
  fatal) rm -f "$work/game/zev.map"; before=2 ;;
  notice) before=4 ;;
  # Button 3 held while the boot and the calibration end opens the menu; a held button chooses
  # nothing there.
  service) before=0.5; keys="keydown Return sleep 14 keyup Return sleep 1" ;;
  custom) ;;
  *) sed -n '2,20p' "$0"; exit 2 ;;
esac

xvfb-run -a -s "-screen 0 ${resolution}x24" "$0" --inside "$work" "$before" "$keys" "$seconds" "$screen"
rm -rf "$work/game" "$work/appdata"
echo "($screen at $resolution; the last screen is $work/screen.png, the game's output $work/game.log)"
