#!/usr/bin/env bash
# Installs what content/fonts/make_sheets.py and content/images/make_images.py need to
# regenerate the committed glyph sheets, layer images and icon. The build itself needs none of
# this: the sheets and images are committed. Runs apt as root, or through sudo. Safe to run again.
set -euo pipefail
exec bash "$(dirname "$0")/../../scripts/setup-debian.sh" python3-pil xfonts-mplus xfonts-shinonome fonts-noto-cjk
