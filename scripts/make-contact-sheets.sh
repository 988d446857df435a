#!/usr/bin/env bash
# Redraws docs/fonts/font<N>-sheet.png from a built data archive with the game's own font code,
# each font in colours the game gives it: scripts/make-contact-sheets.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/release}
colours=("255,70,250,220" "255,70,220,250" "255,250,70,75" "255,171,107,227" "236,129,177,126" "255,250,70"
         "255,250,220" "255,70,250,220")
mkdir -p docs/fonts
for n in 0 1 2 3 4 5 6 7; do
  "$build/zevdata" font sheet "$build/zev.dat" "$n" "docs/fonts/font$n-sheet.png" --colours "${colours[$n]}"
done
