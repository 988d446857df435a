#!/usr/bin/env bash
# Makes the attract demo's recording (content/demo/demo.rec) after a change to the game's rules:
# the automatic pilot plays the demo pass for a list of demo and pilot seeds, and the first
# recording that passes the demo test from every frame parity the title can leave (no lost life
# in its first 1500 frames, real play, an item) is kept. Rebuild afterwards: the recording is built
# into the game.
#   scripts/make-demo.sh [BUILD_FOLDER]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for demoSeed in 108 106 103 $(seq 109 160); do
  for pilotSeed in 1 2 3; do
    try="$work/$demoSeed-$pilotSeed"
    mkdir -p "$try"
    (cd "$build" && APPDATA="$try" ./zevheadless --record-demo "$try/demo.rec" --pilot "$pilotSeed" \
       --demo-seed "$demoSeed" > /dev/null 2>&1) || continue
    if result=$(cd "$build" && ZEV_DEMO_RECORDING="$try/demo.rec" ./tests/zev_game_tests \
                  --gtest_filter='DemoRecording.*' 2>&1); then
      cp "$try/demo.rec" content/demo/demo.rec
      echo "demo seed $demoSeed, pilot seed $pilotSeed: $(grep summary <<< "$result")"
      exit 0
    fi
  done
done
echo "no candidate passed; try more seeds" >&2
exit 1
