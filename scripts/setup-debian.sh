#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Runs apt as root, or
# through sudo for an ordinary user. Safe to run again. Given package names, installs those
# instead (the content scripts use that for the tools they alone need).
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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
