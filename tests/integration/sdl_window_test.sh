#!/usr/bin/env bash
# The real game in a virtual X server: F11 four times, without a window manager and (when openbox
# is installed) with one. After every press the whole picture must be on the screen, scaled and
# centred in the window the system gave: the display mode's grey border frames a 4:3 rectangle
# that lies inside the window, centred in it. The game's stderr carries at most one line about
# the sound, its own, and nothing from the sound library.
# Usage: sdl_window_test.sh ZEVGAME_PATH WORK_FOLDER
set -euo pipefail
game=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
cd "$(dirname "$game")"

session() {
  local work=$1 game=$2 manager=$3
  if [ "$manager" = openbox ]; then openbox & sleep 1; fi
  mkdir -p "$work/appdata"
  APPDATA="$work/appdata" "$game" 2>"$work/stderr.txt" &
  local pid=$! window=""
  sleep 4
  for press in 1 2 3 4; do
    xdotool key F11
    sleep 2
    # The window as it is now (SDL may make a new one when it sets up drawing).
    window=$(xdotool search --pid $pid 2>/dev/null | tail -1 || true)
    [ -n "$window" ] || { echo "no window"; exit 1; }
    # What the window shows, at the size the system gave it.
    import -window "$window" "$work/press$press.png"
    echo "$press" >>"$work/windows.txt"
  done
  xdotool key Escape
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "the game did not end on Escape"; kill $pid; exit 1; fi
  wait $pid
}

check() {
  local work=$1 failed=0
  while read -r press; do
    read -r w h <<<"$(identify -format '%w %h' "$work/press$press.png")"
    # The grey of palette index 1 (after the gamma correction) marks the mode's border; a black
    # frame around the window's picture makes black what the trim takes away.
    box=$(convert "$work/press$press.png" -fill black -fuzz 3% \
          +opaque 'rgb(36,36,36)' -bordercolor black -border 1 -format '%@' info:)
    read -r bw bh bx by <<<"$(echo "$box" | tr 'x+' '  ')"
    bx=$((bx - 1)) by=$((by - 1))
    # Inside the border, the game's 224 x 288 picture at (88, 6) of the 400 x 300 mode: whatever is
    # not grey there.
    inner=$(convert "$work/press$press.png" -crop "${bw}x${bh}+${bx}+${by}" +repage -fuzz 3% \
            -fill white +opaque 'rgb(36,36,36)' -fill black -opaque 'rgb(36,36,36)' -bordercolor black -border 1 \
            -format '%@' info:)
    read -r pw ph px py <<<"$(echo "$inner" | tr 'x+' '  ')"
    px=$((px - 1)) py=$((py - 1))
    echo "press $press: window ${w}x${h}, mode ${bw}x${bh}+${bx}+${by}, picture in it ${pw}x${ph}+${px}+${py}"
    local full=$(( press % 2 == 0 ))
    awk -v w="$w" -v h="$h" -v bw="$bw" -v bh="$bh" -v bx="$bx" -v by="$by" -v full=$full \
        -v pw="$pw" -v ph="$ph" -v px="$px" -v py="$py" -v sw=1024 -v sh=768 '
      function near(a, b) { return a - b <= 3 && b - a <= 3 }
      BEGIN {
      ok = bw >= 400 && bh >= 300                        # at least the mode at its own size
      ok = ok && bx >= 0 && by >= 0 && bx + bw <= w && by + bh <= h
      ok = ok && (bw / bh > 4 / 3 * 0.98) && (bw / bh < 4 / 3 * 1.02)
      ok = ok && near(bx, w - bx - bw) && near(by, h - by - bh)
      ok = ok && near(px, bw * 88 / 400) && near(py, bh * 6 / 300) && near(pw, bw * 224 / 400) && near(ph, bh * 288 / 300)
      ok = ok && (full ? (w == sw && h == sh) : (w < sw && h < sh))
      exit ok ? 0 : 1 }' || { echo "  the whole picture is not shown there"; failed=1; }
  done <"$work/windows.txt"
  if grep -q "ALSA lib" "$work/stderr.txt" || [ "$(grep -ci sound "$work/stderr.txt" || true)" -gt 1 ]; then
    echo "sound library noise on stderr:"; cat "$work/stderr.txt"; failed=1
  fi
  return $failed
}

status=0
managers=none
command -v openbox >/dev/null && managers="none openbox"
for manager in $managers; do
  mkdir -p "$work/$manager"
  xvfb-run -a -s '-screen 0 1024x768x24' bash -c "$(declare -f session); session \"\$@\"" _ \
    "$work/$manager" "$game" "$manager"
  echo "window manager: $manager"
  check "$work/$manager" || status=1
done
exit $status
