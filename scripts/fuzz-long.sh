#!/usr/bin/env bash
# Long fuzzing runs: scripts/fuzz-long.sh [BUILD_DIR] [SECONDS_EACH]
#
# Every fuzz target of BUILD_DIR (default build/fuzz, made by `make build-fuzz`) runs for
# SECONDS_EACH (default 600), as many at once as there are cores (FUZZ_JOBS to change that; with
# more cores than targets each target gets several workers). A target starts from its corpus
# fuzz/corpus/<name>/ and, at the end, the inputs that reached new code are merged into it, so the
# corpus grows with every run but only by what adds coverage. Every crash, leak or timeout is
# copied into the corpus too (crash-<hash> and so on): the normal build replays each corpus file
# as a test (label fuzz-corpus), so the finding stays a failing test until the reader is mended.
# Any sanitizer report in a target's logs counts as a finding, with or without an input. Exits 1
# when anything was found.
set -euo pipefail

build=${1:-build/fuzz}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FUZZ_JOBS:-$(nproc)}
work=$build/fuzz/long

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-long: no fuzz targets in $build/fuzz (make build-fuzz)" >&2
  exit 2
fi
workers=$(( jobs / ${#targets[@]} ))
[ "$workers" -ge 1 ] || workers=1
at_once=$(( jobs < ${#targets[@]} ? jobs : ${#targets[@]} ))
[ "$at_once" -ge 1 ] || at_once=1

run_one() {
  local target=$1 name=${1##*/fuzz_}
  local corpus=$root/fuzz/corpus/$name dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$corpus" "$dir/found" "$dir/findings"
  # Fork mode goes on after a crash, so one run collects every finding of its time.
  "$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -artifact_prefix="$dir/findings/" \
    "$dir/found" "$corpus" >"$dir/run.log" 2>&1 || true
  local before after
  before=$(find "$corpus" -type f | wc -l)
  "$target" -merge=1 -rss_limit_mb=2048 -timeout=30 -artifact_prefix="$dir/findings/" "$corpus" "$dir/found" >"$dir/merge.log" 2>&1 || true
  after=$(find "$corpus" -type f | wc -l)
  local found=0 file reports
  for file in "$dir"/findings/crash-* "$dir"/findings/leak-* "$dir"/findings/timeout-*; do
    cp "$file" "$corpus/"
    found=$((found + 1))
  done
  # Every sanitizer report is a finding, also one that left no input behind (the build halts on
  # them, but a report from the merge or from a worker that went on would otherwise pass unseen).
  reports=$(cat "$dir/run.log" "$dir/merge.log" | grep -c -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' || true)
  [ "$reports" -le "$found" ] || found=$reports
  local runs ooms note=""
  runs=$(grep -o '^#[0-9]*' "$dir/run.log" | tail -1 | tr -d '#')
  ooms=$(find "$dir/findings" -name 'oom-*' | wc -l)
  [ "$ooms" -eq 0 ] || note="  (and $ooms out-of-memory inputs in $dir/findings)"
  printf '%-16s %ss  %12s runs  corpus %5d -> %-5d  findings %d%s\n' "$name" "$seconds" "${runs:-?}" \
    "$before" "$after" "$found" "$note" >"$dir/summary"
  cat "$dir/summary"
}

echo "fuzz-long: ${#targets[@]} targets, $seconds s each, $at_once at a time, $workers worker(s) each"
mkdir -p "$work"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
wait

total=0
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  n=$(grep -o 'findings [0-9]*' "$work/$name/summary" | grep -o '[0-9]*$' || echo 0)
  total=$((total + n))
done
if [ "$total" -gt 0 ]; then
  echo "fuzz-long: $total finding(s), now in fuzz/corpus/ (see $work/*/run.log); commit them with the fix"
  exit 1
fi
echo "fuzz-long: nothing found"
