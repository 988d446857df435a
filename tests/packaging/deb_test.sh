#!/usr/bin/env bash
# The Debian package of a build, as "make deb" makes it with CPack: its fields, lintian with no
# error or warning, and, unpacked into a scratch root, a headless game that plays from there.
#   deb_test.sh BUILD WORK VERSION
set -euo pipefail
build=$1 work=$2 version=$3
rm -rf "$work"
mkdir -p "$work/elsewhere" "$work/appdata"
fail() { echo "package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/out/zev_${version}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = games ] || fail "section $(field Section)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
# A home page on this machine (the default: the local web ranking) is no home of the project and
# gives no Homepage field; any other is the field.
home=$(sed -n 's/^ZEV_HOME_PAGE:[A-Z]*=//p' "$build/CMakeCache.txt")
case $home in
  http://127.* | https://127.* | http://localhost[:/]* | https://localhost[:/]* | http://\[::1\]* | https://\[::1\]*) home= ;;
esac
[ "$(field Homepage)" = "$home" ] || fail "Homepage \"$(field Homepage)\", not \"$home\""
for library in libsdl2-2.0-0 libqt6widgets6 libpng16-16 libsqlite3-0 libpq5 libstdc++6; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "files owned by $owners"

# lintian warns against running as root; as root it runs as nobody, on a copy nobody can read.
lint=$work/lintian
mkdir -p "$lint"
cp "$deb" "$lint/"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work" "$lint"
  chmod 644 "$lint/${deb##*/}"
  chown nobody "$lint"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env HOME="$lint" TMPDIR="$lint" "${as_user[@]}" lintian --fail-on error,warning --display-info "$lint/${deb##*/}" ||
  fail "lintian found errors or warnings"

# Unpacked, not installed: nothing of the machine's own install is used.
root=$work/root
dpkg -x "$deb" "$root"
for entry in zevgame zevsetup zevrank; do
  grep -qx "Exec=/usr/games/$entry" "$root/usr/share/applications/$entry.desktop" || fail "$entry.desktop"
  [ -x "$root/usr/games/$entry" ] || fail "no /usr/games/$entry"
done
cd "$work/elsewhere"
env -u ZEV_DATA_DIR APPDATA="$work/appdata" XDG_DATA_DIRS="$work/nothing" \
  "$root/usr/bin/zevheadless" --frames 600 --screen-png "$work/screen.png" || fail "the unpacked zevheadless failed"
[ -s "$work/screen.png" ] || fail "the unpacked zevheadless wrote no screen"
echo "package: $(du -k "$deb" | cut -f1) KB, all good"
