#!/usr/bin/env bash
# Load test of the web ranking on loopback: zevrankd held to two cores (taskset), 200 clients
# sending 20000 mixed requests (the entries by password alone, --password-entries: the proofs
# have scripts/proof-load.sh), once offered at 2000 requests a second and once as fast as they
# are answered; on a SQLite file, then on a PostgreSQL server started here (initdb + pg_ctl in a
# temporary folder, on two cores of its own). Fails when an entry is lost or stored twice.
#   scripts/rank-load.sh [BUILD_DIR]
# Settings: ZEV_LOAD_CLIENTS, ZEV_LOAD_REQUESTS, ZEV_LOAD_RATE, ZEV_LOAD_SERVER_CPUS (0,1),
# ZEV_LOAD_DATABASE_CPUS (2,3), ZEV_LOAD_CLIENT_CPUS (4 to the last).
set -euo pipefail
build=$(realpath "${1:-build/release}")
clients=${ZEV_LOAD_CLIENTS:-200}
requests=${ZEV_LOAD_REQUESTS:-20000}
rate=${ZEV_LOAD_RATE:-2000}
server_cpus=${ZEV_LOAD_SERVER_CPUS:-0,1}
database_cpus=${ZEV_LOAD_DATABASE_CPUS:-2,3}
client_cpus=${ZEV_LOAD_CLIENT_CPUS:-4-$(($(nproc) - 1))}
load="$build/tests/rankd/zevrankd_load"
[ -x "$build/zevrankd" ] && [ -x "$load" ] || { echo "build $build first (make build)" >&2; exit 1; }

work=$(mktemp -d /tmp/zev-rank-load-XXXXXX)
server=""
pg_bin=""
as_db_user=()
cleanup() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  [ -n "$pg_bin" ] && "${as_db_user[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # DATABASE_URL
  : > "$work/zevrankd.out"
  taskset -c "$server_cpus" "$build/zevrankd" --listen 127.0.0.1:0 --db "$1" \
    --request-rate 0 --entry-rate 0 --password-entries --workers 0 > "$work/zevrankd.out" 2>> "$work/zevrankd.log" &
  server=$!
  for _ in $(seq 200); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/zevrankd.out")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "zevrankd did not start:" >&2; cat "$work/zevrankd.log" >&2; exit 1
}

stop_server() {
  kill -TERM "$server"; wait "$server"; server=""
}

run_load() {  # NAME
  local status=0
  taskset -c "$client_cpus" "$load" --port "$port" --clients "$clients" --requests "$requests" \
    --rate "$rate" --run "$1-paced" || status=1
  taskset -c "$client_cpus" "$load" --port "$port" --clients "$clients" --requests "$requests" \
    --run "$1-unpaced" || status=1
  return $status
}

echo "== machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'); zevrankd on cores $server_cpus"
failed=0

echo "== SQLite ($work/ranking.sqlite)"
start_server "sqlite:$work/ranking.sqlite"
run_load sqlite || failed=1
stop_server

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "== PostgreSQL is not installed (scripts/setup-debian.sh installs it); skipped" >&2
  pg_bin=""
else
  # PostgreSQL refuses to run as root.
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work"
    as_db_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  fi
  pg_port=15432
  while (exec 3<>/dev/tcp/127.0.0.1/$pg_port) 2>/dev/null; do pg_port=$((pg_port + 1)); done
  "${as_db_user[@]}" "$pg_bin/initdb" -D "$work/pg" -U zev -A trust -E UTF8 --no-locale >/dev/null
  "${as_db_user[@]}" taskset -c "$database_cpus" "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
    -o "-p $pg_port -k $work -c listen_addresses=127.0.0.1" start >/dev/null
  "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U zev ranking
  echo "== PostgreSQL $("$pg_bin/postgres" --version | sed -n 's/^postgres (PostgreSQL) \([0-9.]*\).*/\1/p')" \
    "on cores $database_cpus (port $pg_port)"
  start_server "postgresql://zev@127.0.0.1:$pg_port/ranking"
  run_load postgresql || failed=1
  stop_server
fi
exit $failed
