#!/usr/bin/env bash
# Whole games of the automatic pilot, each the replay the game keeps of its credit, for the
# proofs' figures: COUNT games (pilot seeds 1 to COUNT, one game a run, several runs at once)
# into OUT_DIR/RULES/SEED/, RULES a check sum of the program and its data (a replay of other
# rules is not verified). Games already there are kept, so a second call costs nothing.
#   scripts/pilot-games.sh BUILD_DIR COUNT OUT_DIR
set -euo pipefail
build=$(realpath "$1")
count=$2
out=$3
rules=$(cat "$build/zevheadless" "$build/zev.dat" "$build/zev.map" "$build/zev.ixm" | cksum | cut -d' ' -f1)
out="$out/$rules"
mkdir -p "$out"
out=$(realpath "$out")
make_game() {  # SEED
  local dir="$out/$1"
  if ls "$dir"/*.zrp > /dev/null 2>&1; then return 0; fi
  local home
  home=$(mktemp -d)
  APPDATA="$home" "$build/zevheadless" --pilot "$1" --pilot-games 1 --keep-replays "$dir.part" > /dev/null 2>&1
  rm -rf "$home"
  mv "$dir.part" "$dir"
}
export -f make_game
export build out
seq 1 "$count" | xargs -P "$(nproc)" -I{} bash -c 'make_game {}'
# The COUNT games asked for, not every one kept there (a later call may have asked for more).
for seed in $(seq 1 "$count"); do ls "$out/$seed"/*.zrp; done
