#!/usr/bin/env bash
# Long fuzzing runs, one target after the other: scripts/fuzz-long.sh BUILD_DIR [SECONDS_EACH]
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-1800}
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target"); name=${name#fuzz_}
  mkdir -p "$build/fuzz/long_$name"
  echo "== $name for $seconds s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$build/fuzz/long_$name" "fuzz/corpus/$name"
done
