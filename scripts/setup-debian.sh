#!/usr/bin/env bash
# Installs the Debian packages zev needs. Runs apt as root, or through sudo for an ordinary user.
# Safe to run again.
#   scripts/setup-debian.sh                 what building, playing and packaging need (make run, make deb)
#   scripts/setup-debian.sh --test          that and the test tools (make test)
#   scripts/setup-debian.sh --list [--test] prints those packages, one a line, and installs nothing
#   scripts/setup-debian.sh PACKAGE...      those packages (the content scripts' own tools)
#
# Another apt or dpkg may be at work (on a fresh machine, an unattended upgrade): the script then
# says so and waits for its locks, and gives up with a message only after ZEV_APT_LOCK_TIMEOUT
# seconds (default 3600). ZEV_APT_OPTIONS adds options to every apt-get call, and
# ZEV_SETUP_ALWAYS=1 runs apt even when nothing is missing; the tests use both to point apt at a
# package database and locks of their own.
set -euo pipefail

# Building, playing and packaging: compilers and build tools; the game, the dialogs and the web
# ranking; the dialogs' Japanese text; the manual pages and the Debian package.
run_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev qt6-base-dev qt6-base-dev-tools libgl-dev
  libcpp-httplib-dev libsqlite3-dev libpq-dev libssl-dev nlohmann-json3-dev zlib1g-dev
  fonts-noto-cjk fonts-ipafont-gothic
  scdoc dpkg-dev
)
# The tests' tools, one line each: the unit tests and the benchmarks (libopenmpt is the mixer's
# reference); the fuzz build; the game under a virtual X server, its screenshots and sound; the
# web ranking's PostgreSQL server and headless browser; the packaging's validators; the browser
# build (make web) and its stored compressed forms.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-apps xdotool imagemagick sox openbox
  postgresql chromium chromium-driver
  desktop-file-utils appstream lintian
  emscripten brotli
)

list="" tests=""
packages=()
for argument in "$@"; do
  case $argument in
    --list) list=1 ;;
    --test) tests=1 ;;
    -*) echo "setup-debian: unknown option $argument" >&2; exit 2 ;;
    *) packages+=("$argument") ;;
  esac
done
if [ ${#packages[@]} -eq 0 ]; then
  packages=("${run_packages[@]}")
  [ -z "$tests" ] || packages+=("${test_packages[@]}")
fi
if [ -n "$list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  [ -n "${ZEV_SETUP_ALWAYS:-}" ] || exit 0
  missing=("${packages[@]}")
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
lock_timeout=${ZEV_APT_LOCK_TIMEOUT:-3600}
read -r -a apt_options <<<"${ZEV_APT_OPTIONS:-}"
deadline=$((SECONDS + lock_timeout))
told=""

# apt-get, tried again for as long as another package manager holds a lock it needs. apt waits
# for the dpkg lock by itself (its lock timeout) but not for the lock of the package lists, so a
# try that fails on a lock is followed by a pause and another try until the deadline.
apt_get() {
  local errors wait said holder=""
  errors=$(mktemp)
  while :; do
    # The first try takes no time at all, so that a held lock is told about at once.
    wait=0
    if [ -n "$told" ]; then
      wait=$((deadline - SECONDS))
      [ "$wait" -le 60 ] || wait=60
      [ "$wait" -ge 0 ] || wait=0
    fi
    if $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
        apt-get -o DPkg::Lock::Timeout="$wait" "${apt_options[@]}" "$@" 2>"$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to acquire' -e 'Unable to lock' "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    # "It is held by process 1234 (unattended-upgr)", when apt can tell.
    said=$(grep -o 'held by process [0-9]* *([^)]*)' "$errors" | head -n 1 | sed 's/held by process \([0-9]*\) *(\(.*\))/process \1, \2/' || true)
    [ -z "$said" ] || holder=$said
    if [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      echo "setup-debian: gave up after $lock_timeout s: another package manager${holder:+ ($holder)}" \
        "still holds the package lock. Let it finish (or stop it) and run this again." >&2
      return 1
    fi
    if [ -z "$told" ]; then
      echo "setup-debian: another package manager is at work${holder:+ ($holder)};" \
        "waiting for it to finish (up to $lock_timeout s)" >&2
      told=1
    fi
    sleep 2
  done
}

# A PostgreSQL server package, installed afresh, makes a cluster of its own and starts it, and
# postgresql-common enables the postgresql service. The tests start clusters of their own (initdb,
# pg_ctl) and need neither: while this install brings the server, a drop-in of postgresql-common's
# cluster settings keeps the package from making its cluster, and a service this install enabled
# is disabled again afterwards.
postgres_dropin=/etc/postgresql-common/createcluster.d/zev-setup-no-main-cluster.conf
postgres_server="" postgres_common_new=""
for p in "${missing[@]}"; do
  case $p in postgresql | postgresql-[0-9]*) installed "$p" || postgres_server=1 ;; esac
done
if [ -n "$postgres_server" ]; then
  installed postgresql-common || postgres_common_new=1
  $sudo mkdir -p "${postgres_dropin%/*}"
  echo "create_main_cluster = false" | $sudo tee "$postgres_dropin" > /dev/null
  trap '$sudo rm -f "$postgres_dropin"' EXIT
fi

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"

if [ -n "$postgres_common_new" ]; then
  if [ -d /run/systemd/system ]; then $sudo systemctl stop postgresql.service || true; fi
  if command -v systemctl > /dev/null; then $sudo systemctl --quiet disable postgresql.service || true; fi
  if command -v update-rc.d > /dev/null; then $sudo update-rc.d postgresql disable > /dev/null 2>&1 || true; fi
fi
