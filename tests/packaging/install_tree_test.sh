#!/usr/bin/env bash
# The install tree of a build, as "cmake --install BUILD --prefix P" makes it: every file in its
# place, the desktop entries and the metainfo accepted by their validators, icons of the sizes
# their folders say, and programs that run from any folder, also once the tree is moved.
#   install_tree_test.sh BUILD WORK VERSION
set -euo pipefail
build=$1 work=$2 version=$3
rm -rf "$work"
mkdir -p "$work/elsewhere" "$work/appdata"
prefix=$work/prefix
fail() { echo "install tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log"

for file in bin/zevgame bin/zevsetup bin/zevrank bin/zevdata bin/zevheadless bin/zevrankd \
    share/zev/zev.dat share/zev/zev.ixm share/zev/zev.map \
    share/man/man6/zevgame.6.gz share/man/man6/zevsetup.6.gz share/man/man6/zevrank.6.gz \
    share/man/man1/zevdata.1.gz share/man/man1/zevheadless.1.gz share/man/man1/zevrankd.1.gz \
    lib/systemd/system/zevrankd.service \
    share/doc/zev/copyright share/doc/zev/changelog.gz; do
  [ -s "$prefix/$file" ] || fail "$file is missing"
done
for page in "$prefix"/share/man/man*/*.gz "$prefix/share/doc/zev/changelog.gz"; do
  gzip -t "$page" || fail "$page is no whole gzip file"
done
for licence in "License: Expat" "Permission is hereby granted, free of charge" "SIL OPEN FONT LICENSE Version 1.1" \
    "These fonts are free software" "Public Domain"; do
  grep -q "$licence" "$prefix/share/doc/zev/copyright" || fail "the copyright file lacks \"$licence\""
done

# Each icon is a PNG as many pixels square as its folder says.
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/zev.png
  [ -s "$icon" ] || fail "no icon of $size pixels"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [ "$width $height" = "$size $size" ] || fail "the $size-pixel icon is $width x $height"
done

# The desktop entries start programs of this tree; the metainfo goes with the game's entry.
for entry in zevgame zevsetup zevrank; do
  desktop=$prefix/share/applications/$entry.desktop
  desktop-file-validate "$desktop" || fail "$entry.desktop is not valid"
  grep -qx "Exec=$prefix/bin/$entry" "$desktop" || fail "$entry.desktop does not start $prefix/bin/$entry"
done
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the tree"
grep -q "<project_license>MIT AND " "$prefix"/share/metainfo/*.metainfo.xml || fail "the metainfo lacks the project's licence"
grep -q "^ExecStart=$prefix/bin/zevrankd " "$prefix/lib/systemd/system/zevrankd.service" ||
  fail "zevrankd.service does not start $prefix/bin/zevrankd"

# From another folder, without a display: every program tells its version; the headless game
# plays 600 frames from the data of the tree, and again once the tree has been moved.
cd "$work/elsewhere"
for program in zevgame zevsetup zevrank zevdata zevheadless zevrankd; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version said \"$said\""
done
for tree in "$prefix" "$work/moved"; do
  [ "$tree" = "$prefix" ] || mv "$prefix" "$tree"
  rm -f "$work/screen.png"
  env -u ZEV_DATA_DIR APPDATA="$work/appdata" XDG_DATA_DIRS="$work/nothing" \
    "$tree/bin/zevheadless" --frames 600 --screen-png "$work/screen.png" || fail "zevheadless in $tree failed"
  [ -s "$work/screen.png" ] || fail "zevheadless in $tree wrote no screen"
done
echo "install tree: all good"
