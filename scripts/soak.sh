#!/usr/bin/env bash
# Soak run: the headless game for HOURS of game time (default 10) without a hand on the controls,
# its resident memory sampled every minute of game time; fails when it grows.
#   scripts/soak.sh [HOURS] [BUILD_DIR]
# BUILD_DIR (default build/release) holds zevheadless and the data files. SOAK_KEYS names an input
# script to play; SOAK_MAX_GROWTH_KB (default 512) is how much the memory of the last quarter of
# the run may exceed that of the first quarter, the warm-up (caches, the allocator's pools).
# The samples go to SOAK_LOG (default BUILD_DIR/soak-rss.txt): "rss FRAME KILOBYTES" per line.
set -euo pipefail

hours=${1:-10}
build=$(cd "${2:-build/release}" && pwd)
limit=${SOAK_MAX_GROWTH_KB:-512}
log=${SOAK_LOG:-$build/soak-rss.txt}
frames=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 60 * 60 * 60 }')
every=3600  # a minute of game time
[ "$frames" -ge $((4 * every)) ] || { echo "soak: at least 4 minutes of game time, please" >&2; exit 2; }
[ -x "$build/zevheadless" ] || { echo "soak: no zevheadless in $build (make build)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zev-soak-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/appdata"
keys=()
[ -z "${SOAK_KEYS:-}" ] || keys=(--keys "$(cd "$(dirname "$SOAK_KEYS")" && pwd)/$(basename "$SOAK_KEYS")")

echo "soak: $hours h of game time ($frames frames), memory every $every frames, into $log"
start=$SECONDS
status=0
if ! (cd "$build" && APPDATA=$scratch/appdata ./zevheadless --frames "$frames" --rss-every "$every" "${keys[@]}" \
        2>"$scratch/stderr" >/dev/null); then
  echo "soak: zevheadless failed" >&2
  status=1
fi
grep -v '^rss ' "$scratch/stderr" >&2 || true
grep '^rss ' "$scratch/stderr" >"$log" || true
wall=$((SECONDS - start))

awk -v limit="$limit" -v hours="$hours" -v wall="$wall" '
  { frame[NR] = $2; kb[NR] = $3 }
  END {
    if (NR < 4) { print "soak: too few samples (" NR ")"; exit 2 }
    q = int(NR / 4)
    for (i = 1; i <= NR; i++) {
      if (i <= q && kb[i] > warm) warm = kb[i]
      if (i > NR - q && kb[i] > late) late = kb[i]
      if (kb[i] > most) most = kb[i]
    }
    printf "soak: %s h of game time in %d s; RSS first %d KB, first quarter up to %d KB, last quarter up to %d KB, highest %d KB, last %d KB\n", hours, wall, kb[1], warm, late, most, kb[NR]
    if (late - warm > limit) {
      printf "soak: memory grew by %d KB after the warm-up (more than %d KB)\n", late - warm, limit
      exit 1
    }
    printf "soak: no growth after the warm-up (%+d KB)\n", late - warm
  }' "$log" || status=$?
exit "$status"
