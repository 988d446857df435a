#!/usr/bin/env bash
# The music and the effects of whole pilot games, measured apart: for each seed the pilot plays
# one game with music (its audio stream and a replay recorded), then the replay plays the very
# same game again with the music switched off in the settings (the replay gives the game the
# sound's answers it got the first time, so nothing in play changes). The effects are the second
# stream, the music the first less the second. Prints, per seed, the samples at full scale with
# and without music, the RMS of the music and of the effects where each sounds, and in how many
# of the 100 ms windows where effects and music both sound the effects are the louder
# (docs/sounds.md).
#   scripts/measure-mix.sh [BUILD_FOLDER] [SEEDS...]     (default build/release, seed 1)
#   KEEP=FOLDER keeps each seed's two WAV files there (SEED-whole.wav, SEED-effects.wav)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build=$(realpath "${1:-build/release}")
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1)
bash scripts/setup-debian.sh python3-numpy sox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One chunk of mixing per video frame: an effect then starts at the frame that asked for it,
# wherever within the frame the game asked, in both runs alike.
chunk=735

for seed in "${seeds[@]}"; do
  mkdir -p "$work/$seed-on/vaskel" "$work/$seed-off/vaskel"
  (cd "$build" && APPDATA="$work/$seed-on" ./zevheadless --pilot "$seed" --audio-chunk $chunk \
     --record "$work/$seed.zrp" --wav "$work/$seed-whole.wav" > /dev/null)
  # The settings the game was recorded with (bytes 40 to 327 of the replay), music off (bit 1 of
  # the options word at offset 22).
  /usr/bin/python3 - "$work/$seed.zrp" "$work/$seed-off/vaskel/zev.ini" <<'EOF'
import sys
settings = bytearray(open(sys.argv[1], "rb").read()[40:328])
settings[23] &= ~0x02
open(sys.argv[2], "wb").write(settings)
EOF
  (cd "$build" && APPDATA="$work/$seed-off" ./zevheadless --replay "$work/$seed.zrp" --audio-chunk $chunk \
     --wav "$work/$seed-effects.wav" > /dev/null)
  echo "== seed $seed"
  /usr/bin/python3 "$here/scripts/mix-levels.py" "$work/$seed-whole.wav" "$work/$seed-effects.wav"
  if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP"
    cp "$work/$seed-whole.wav" "$work/$seed-effects.wav" "$KEEP/"
  fi
done
