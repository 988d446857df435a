#!/usr/bin/env bash
# Load test of the web ranking on loopback: zevrankd held to two cores (taskset), 200 clients
# sending 20000 mixed requests (the entries by password alone, --password-entries: the proofs
# have scripts/proof-load.sh), once offered at 2000 requests a second and once as fast as they
# are answered; on a SQLite file, then on a PostgreSQL server started here (initdb + pg_ctl in a
# temporary folder, on two cores of its own). Fails when an entry is lost or stored twice.
# Then, on each database: the table's page and its JSON as fast as 8 clients on kept-alive
# connections are answered, beside nginx serving static files of the same sizes on the same two
# cores (nginx is installed here when it is missing, and only here: scripts/setup-debian.sh
# nginx; ZEV_LOAD_NGINX=0 leaves the comparison out); and zevrankd with its default limits while
# 1,000 slow connections from one address trickle their heads (tests/rankd/load/slow_load.cpp).
#   scripts/rank-load.sh [BUILD_DIR]
# Settings: ZEV_LOAD_CLIENTS, ZEV_LOAD_REQUESTS, ZEV_LOAD_RATE, ZEV_LOAD_SERVER_CPUS (0,1),
# ZEV_LOAD_DATABASE_CPUS (2,3), ZEV_LOAD_CLIENT_CPUS (4 to the last), ZEV_LOAD_NGINX (1),
# ZEV_LOAD_SLOW (1000 connections).
set -euo pipefail
build=$(realpath "${1:-build/release}")
clients=${ZEV_LOAD_CLIENTS:-200}
requests=${ZEV_LOAD_REQUESTS:-20000}
rate=${ZEV_LOAD_RATE:-2000}
server_cpus=${ZEV_LOAD_SERVER_CPUS:-0,1}
database_cpus=${ZEV_LOAD_DATABASE_CPUS:-2,3}
client_cpus=${ZEV_LOAD_CLIENT_CPUS:-4-$(($(nproc) - 1))}
with_nginx=${ZEV_LOAD_NGINX:-1}
slow=${ZEV_LOAD_SLOW:-1000}
load="$build/tests/rankd/zevrankd_load"
page_rate="$build/tests/rankd/zevrankd_page_rate"
slow_load="$build/tests/rankd/zevrankd_slow_load"
for program in "$build/zevrankd" "$load" "$page_rate" "$slow_load"; do
  [ -x "$program" ] || { echo "build $build first (make build-tests)" >&2; exit 1; }
done
# Each slow connection is a descriptor on both sides.
ulimit -n "$(ulimit -Hn)"

# nginx, for the static files the pages are compared with. A fresh install starts its service
# (port 80); the comparison starts an nginx of its own, so that service is stopped again.
nginx_bin=""
if [ "$with_nginx" != 0 ]; then
  if ! command -v nginx > /dev/null && [ -x /usr/sbin/nginx ]; then PATH=$PATH:/usr/sbin; fi
  if ! command -v nginx > /dev/null; then
    bash "$(dirname "$0")/setup-debian.sh" nginx
    if command -v service > /dev/null; then service nginx stop > /dev/null 2>&1 || true; fi
    if command -v systemctl > /dev/null; then systemctl --quiet disable --now nginx.service 2>/dev/null || true; fi
    [ -x /usr/sbin/nginx ] && PATH=$PATH:/usr/sbin
  fi
  nginx_bin=$(command -v nginx || true)
  [ -n "$nginx_bin" ] || echo "== nginx could not be installed; the comparison is left out" >&2
fi

work=$(mktemp -d /tmp/zev-rank-load-XXXXXX)
server=""
nginx_pid=""
pg_bin=""
as_db_user=()
cleanup() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null || true
  [ -n "$pg_bin" ] && "${as_db_user[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # DATABASE_URL [OPTION...]: the limits per address off unless options are given
  local url=$1
  shift
  [ $# -gt 0 ] || set -- --request-rate 0 --entry-rate 0 --refusal-rate 0 --address-connections 0
  : > "$work/zevrankd.out"
  taskset -c "$server_cpus" "$build/zevrankd" --listen 127.0.0.1:0 --db "$url" \
    --password-entries --workers 0 "$@" > "$work/zevrankd.out" 2>> "$work/zevrankd.log" &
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

# The table's first page (of every entry: the load's are password entries) and its JSON, plain
# and compressed, as fast as 8 clients are answered, beside nginx serving files of the same sizes
# from the same cores. Prints each rate and zevrankd's share of nginx's.
page_rates() {  # NAME
  local status=0 round path gzip line
  local -a paths=("/hiscore.shtml?list=all" "gzip:/hiscore.shtml?list=all" "/hiscore.json?list=all" \
    "gzip:/hiscore.json?list=all")
  rate_of() {  # PORT PATH RUN: one measure, its line on the standard error, its rate printed
    local asked=$2 gzip=""
    [ "${asked#gzip:}" = "$asked" ] || { asked=${asked#gzip:}; gzip=--gzip; }
    if line=$(taskset -c "$client_cpus" "$page_rate" --port "$1" --path "$asked" --threads 8 --seconds 3 $gzip \
      --run "$3"); then
      echo "$line" >&2
      echo "$line" | awk '{print $(NF-3), $(NF-5)}'
    else
      echo "$line" >&2
      echo "0 0"
    fi
  }
  # The sizes first, then nginx's files of those sizes.
  declare -A size
  for path in "${paths[@]}"; do
    size[$path]=$(rate_of "$port" "$path" "$1 zevrankd" 2>/dev/null | cut -d' ' -f2)
  done
  local nginx_port=""
  if [ -n "$nginx_bin" ]; then
    mkdir -p "$work/static" "$work/nginx"
    for path in "${paths[@]}"; do head -c "${size[$path]}" /dev/zero | tr '\0' x > "$work/static/${size[$path]}.html"; done
    nginx_port=18080
    while (exec 3<>/dev/tcp/127.0.0.1/$nginx_port) 2>/dev/null; do nginx_port=$((nginx_port + 1)); done
    cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
user nobody nogroup;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log;
  sendfile on;
  server { listen 127.0.0.1:$nginx_port; root $work/static; }
}
CONF
    chmod 755 "$work" "$work/static"
    taskset -c "$server_cpus" "$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    nginx_pid=$!
    for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$nginx_port) 2>/dev/null && break; sleep 0.05; done
  fi
  # Three rounds, each measuring zevrankd and nginx one after the other, so that both see the
  # same machine; the middle of each side's three.
  declare -A ours theirs
  for round in 1 2 3; do
    for path in "${paths[@]}"; do
      ours[$path]+="$(rate_of "$port" "$path" "$1 zevrankd" | cut -d' ' -f1) "
      [ -z "$nginx_port" ] || theirs[$path]+="$(rate_of "$nginx_port" "/${size[$path]}.html" "$1 nginx" | cut -d' ' -f1) "
    done
  done
  middle() { tr ' ' '\n' <<<"$1" | grep . | sort -g | sed -n 2p; }
  for path in "${paths[@]}"; do
    local a b
    a=$(middle "${ours[$path]}")
    [ "$a" != 0 ] || status=1
    if [ -n "$nginx_port" ]; then
      b=$(middle "${theirs[$path]}")
      printf '%-11s %-31s %6s bytes: %6.0f/s, nginx %6.0f/s for a static file of that size: %.2f\n' "$1" "$path" \
        "${size[$path]}" "$a" "$b" "$(echo "$a / $b" | bc -l)"
    else
      printf '%-11s %-31s %6s bytes: %6.0f/s\n' "$1" "$path" "${size[$path]}" "$a"
    fi
  done
  if [ -n "$nginx_port" ]; then kill -QUIT "$nginx_pid"; wait "$nginx_pid" || true; nginx_pid=""; fi
  return $status
}

# Slow heads from one address, bad lengths and endless heads, against the default limits.
slow_clients() {  # NAME DATABASE_URL
  local status=0
  start_server "$2" --head-time 5
  taskset -c "$client_cpus" "$slow_load" --port "$port" --slow "$slow" --head-time 5 --run "$1" || status=1
  stop_server
  return $status
}

echo "== machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'); zevrankd on cores $server_cpus"
failed=0

echo "== SQLite ($work/ranking.sqlite)"
start_server "sqlite:$work/ranking.sqlite"
run_load sqlite || failed=1
page_rates sqlite || failed=1
stop_server
slow_clients sqlite "sqlite:$work/ranking.sqlite" || failed=1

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
  page_rates postgresql || failed=1
  stop_server
  slow_clients postgresql "postgresql://zev@127.0.0.1:$pg_port/ranking" || failed=1
fi
exit $failed
