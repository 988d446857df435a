#!/usr/bin/env bash
# How fast the verifier plays a whole game again: whole games of the automatic pilot (kept in
# BUILD_DIR/pilot-games), each verified three times on one core (taskset), the median CPU time
# (user and system) of the three. Prints the frames, the CPU seconds and the frames per second of
# each game, and what 60,000 frames take at the rate of all of them together.
#   scripts/verify-speed.sh [BUILD_DIR] [GAMES]      (default build/release, 5 games)
# Settings: ZEV_VERIFY_CPU, the core to hold the verifier to (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
games=${2:-5}
cpu=${ZEV_VERIFY_CPU:-2}
[ -x "$build/zevheadless" ] || { echo "build $build first (make build)" >&2; exit 1; }
mapfile -t replays < <(bash scripts/pilot-games.sh "$build" "$games" "$build/pilot-games")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

echo "== $(lscpu | sed -n 's/^Model name: *//p'), the verifier held to core $cpu"
printf '%-8s %8s %10s %12s\n' game frames "CPU s" "frames/s"
all_frames=0
all_seconds=0
for replay in "${replays[@]}"; do
  times=()
  frames=0
  for _ in 1 2 3; do
    line=$( { /usr/bin/time -f 'cpu %U %S' taskset -c "$cpu" env APPDATA="$home" "$build/zevheadless" --verify "$replay" \
              2> >(grep '^cpu' >&2); } 2>&1)
    frames=$(echo "$line" | grep -o '"frames":[0-9]*' | head -1 | cut -d: -f2)
    verdict=$(echo "$line" | grep -o '"verdict":"[a-z]*"' | cut -d'"' -f4)
    [ "$verdict" = played ] || { echo "$replay: $line" >&2; exit 1; }
    times+=("$(echo "$line" | awk '/^cpu/ {print $2 + $3}')")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
  seed=$(basename "$(dirname "$replay")")
  printf '%-8s %8d %10.2f %12.0f\n' "pilot $seed" "$frames" "$median" "$(echo "$frames / $median" | bc -l)"
  all_frames=$((all_frames + frames))
  all_seconds=$(echo "$all_seconds + $median" | bc -l)
done
printf '60,000 frames verify in %.2f s of one core (%.0f frames a second over all games)\n' \
  "$(echo "60000 * $all_seconds / $all_frames" | bc -l)" "$(echo "$all_frames / $all_seconds" | bc -l)"
