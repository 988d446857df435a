#!/usr/bin/env bash
# The proofs under a steady load: zevrankd with one worker on a SQLite file, held to two cores
# (taskset), and whole games of the automatic pilot (kept in BUILD_DIR/pilot-games) sent through
# the entry form at RATE a second, each followed on its proof's page until the answer. Prints the
# time from submission to answer (p50, p90, p99, max); fails when a game is not proven.
#   scripts/proof-load.sh [BUILD_DIR] [GAMES] [RATE]       (default build/release, 60, 1)
# Settings: ZEV_LOAD_SERVER_CPUS (0,1), ZEV_LOAD_CLIENT_CPUS (4 to the last), ZEV_PROOF_WORKERS (1).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
games=${2:-60}
rate=${3:-1}
server_cpus=${ZEV_LOAD_SERVER_CPUS:-0,1}
client_cpus=${ZEV_LOAD_CLIENT_CPUS:-4-$(($(nproc) - 1))}
workers=${ZEV_PROOF_WORKERS:-1}
load="$build/tests/rankd/zevrankd_proof_load"
[ -x "$build/zevrankd" ] && [ -x "$load" ] || { echo "build $build first (make build)" >&2; exit 1; }
mapfile -t replays < <(bash scripts/pilot-games.sh "$build" "$games" "$build/pilot-games")

work=$(mktemp -d /tmp/zev-proof-load-XXXXXX)
server=""
cleanup() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
taskset -c "$server_cpus" "$build/zevrankd" --listen 127.0.0.1:0 --db "sqlite:$work/ranking.sqlite" \
  --request-rate 0 --entry-rate 0 --workers "$workers" > "$work/zevrankd.out" 2> "$work/zevrankd.log" &
server=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/zevrankd.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "zevrankd did not start:" >&2; cat "$work/zevrankd.log" >&2; exit 1; }
echo "== $(lscpu | sed -n 's/^Model name: *//p'); zevrankd with $workers worker(s) on cores $server_cpus"
status=0
taskset -c "$client_cpus" "$load" --port "$port" --rate "$rate" "${replays[@]}" || status=1
grep -o 'proof [0-9]* proven, [0-9]* frames, [0-9.]*s CPU' "$work/zevrankd.log" |
  awk '{n++; cpu += $(NF-1)} END {if (n) printf "verification: %.2f s of CPU a game on average\n", cpu / n}'
exit $status
