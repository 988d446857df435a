#!/usr/bin/env bash
# Remakes the pictures of the boot screen, the calibration, the notice screen, the service menu
# and its screens in docs/screens/, with zevheadless and the data files of a build:
#   scripts/make-screen-shots.sh [BUILD_DIR]
# The run is deterministic: the same build gives the same pictures. The frame numbers below
# follow the game's own timeline with the automatic 400 x 300 mode and automatic pacing.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
out=$(pwd)/docs/screens
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/appdata" "$work/nomap"

# A first start leaves the backup data behind, so that the next boot finds it.
(cd "$build" && APPDATA="$work/appdata" ./zevheadless --frames 900 >/dev/null)

cat > "$work/keys.txt" <<'KEYS'
# the menu shows from frame 778
810 press Z            # monitor test
840 press ENTER        # back to the menu
860 press DOWN
866 press DOWN
872 press DOWN         # input test ...
880-912 hold ENTER     # ... entered with button 3, which stays held
890-900 hold LEFT
905 press LSHIFT       # buttons 2 and 3: back to the menu
930 press DOWN         # sound test
940 press Z
950 press RIGHT
956 press RIGHT
962 press RIGHT
968 press DOWN
974 press RIGHT
1000 press DOWN
1006 press Z           # exit
1020 press DOWN        # statistics
1030 press Z
1060 press LEFT        # the last character
1090 press Z
1110 press DOWN        # clear backup data
1120 press Z
1150 press Z           # "NO"
KEYS

shots=(
  226:boot-end.png
  349:calibration.png
  420:sync-line.png
  560:notice-card.png
  690:test-pattern.png
  800:service-menu.png
  830:monitor-test.png
  900:input-test.png
  990:sound-test.png
  1050:statistics.png
  1080:statistics-character.png
  1140:clear-backup-data.png
)
args=()
for shot in "${shots[@]}"; do args+=(--snap "${shot%%:*}:$out/${shot#*:}"); done
(cd "$build" && APPDATA="$work/appdata" ./zevheadless --frames 1200 --keys "$work/keys.txt" "${args[@]}")

# Without the stage map the boot ends in the fatal ending (ZEV_DATA_DIR: not the build's own map).
cp "$build/zev.dat" "$build/zev.ixm" "$work/nomap/" 2>/dev/null || cp "$build/zev.dat" "$work/nomap/"
(cd "$work/nomap" && APPDATA="$work/appdata" ZEV_DATA_DIR="$work/nomap" "$build/zevheadless" --frames 300 --snap "280:$out/fatal-ending.png")
echo "pictures in $out"
