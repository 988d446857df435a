#!/usr/bin/env bash
# Installs what content/fonts/make_sheets.py and content/images/make_images.py need to
# regenerate the committed glyph sheets, layer images and icon. The build itself needs none of
# this: the sheets and images are committed. Runs apt as root, or through sudo. Safe to run again.
set -euo pipefail

packages=(
  python3-pil
  xfonts-mplus
  xfonts-shinonome
  fonts-noto-cjk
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
