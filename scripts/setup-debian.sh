#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Runs apt as root, or
# through sudo for an ordinary user. Safe to run again. Given package names, installs those
# instead (the content scripts use that for the tools they alone need).
#
# Another apt or dpkg may be at work (on a fresh machine, an unattended upgrade): the script then
# says so and waits for its locks, and gives up with a message only after ZEV_APT_LOCK_TIMEOUT
# seconds (default 3600). ZEV_APT_OPTIONS adds options to every apt-get call, and
# ZEV_SETUP_ALWAYS=1 runs apt even when nothing is missing; the tests use both to point apt at a
# package database and locks of their own.
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libpng-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk fonts-ipafont-gothic
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-apps xdotool imagemagick sox openbox
  libopenmpt-dev
  libcpp-httplib-dev libsqlite3-dev libpq-dev libssl-dev nlohmann-json3-dev
  postgresql chromium chromium-driver
  emscripten brotli
  scdoc desktop-file-utils appstream lintian dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
