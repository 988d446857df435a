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
# buttons 2 and 3 on the game's title open the menu: it shows from frame 842
841-846 hold C
841-846 hold V
874 press Z            # monitor test
904 press ENTER        # back to the menu
924 press DOWN
930 press DOWN
936 press DOWN         # input test ...
944-976 hold ENTER     # ... entered with button 3, which stays held
954-964 hold LEFT
969 press LSHIFT       # buttons 2 and 3: back to the menu
994 press DOWN         # sound test
1004 press Z
1014 press RIGHT
1020 press RIGHT
1026 press RIGHT
1032 press DOWN
1038 press RIGHT
1064 press DOWN
1070 press Z           # exit
1084 press DOWN        # statistics
1094 press Z
1124 press LEFT        # the last character
1154 press Z
1174 press DOWN        # clear backup data
1184 press Z
1214 press Z           # "NO"
KEYS

shots=(
  226:boot-end.png
  349:calibration.png
  420:sync-line.png
  560:notice-card.png
  690:test-pattern.png
  864:service-menu.png
  894:monitor-test.png
  964:input-test.png
  1054:sound-test.png
  1114:statistics.png
  1144:statistics-character.png
  1204:clear-backup-data.png
)
args=()
for shot in "${shots[@]}"; do args+=(--snap "${shot%%:*}:$out/${shot#*:}"); done
(cd "$build" && APPDATA="$work/appdata" ./zevheadless --frames 1264 --keys "$work/keys.txt" "${args[@]}")

# The game. Frame numbers of the pilot's games are found in a trace of the same run first
# (the runs are deterministic), then the run is made again with the snaps.
first() {  # first() TRACE REGEX [OFFSET]: the frame of the first trace line matching REGEX, plus OFFSET
  local line
  line=$(grep -m1 -E "$2" "$1") || { echo "no frame matches $2" >&2; exit 1; }
  local frame=${line#*\"frame\":}
  echo $(( ${frame%%,*} + ${3:-0} ))
}

# The title left alone: both rankings, the title picture, the demo.
(cd "$build" && APPDATA="$work/appdata" ./zevheadless --frames 3400 \
   --snap "1146:$out/title-score-ranking.png" --snap "1863:$out/title-level-ranking.png" \
   --snap "2430:$out/title.png" --snap "3333:$out/demo.png" >/dev/null)

# The hidden-mode code on the title (down, down, left, up, right, left, down), then the select.
cat > "$work/hidden.txt" <<'KEYS'
900 press Z
920-925 hold DOWN
932-937 hold DOWN
944-949 hold LEFT
956-961 hold UP
968-973 hold RIGHT
980-985 hold LEFT
992-997 hold DOWN
1100 press Z
KEYS
(cd "$build" && APPDATA="$work/appdata" ./zevheadless --frames 1200 --keys "$work/hidden.txt" \
   --snap "1060:$out/title-hidden.png" --snap "1140:$out/select.png" >/dev/null)

# A game of the pilot's, and one in hidden mode.
mkdir -p "$work/pilot" "$work/hidden"
(cd "$build" && APPDATA="$work/pilot" ./zevheadless --pilot 3 --trace "$work/pilot.trace" >/dev/null)
(cd "$build" && APPDATA="$work/hidden" ./zevheadless --pilot 3 --pilot-hidden --trace "$work/hidden.trace" >/dev/null)
t="$work/pilot.trace"
snaps=(
  "$(first "$t" '"screen":"pass"' 150):stage-banner.png"
  "$(first "$t" '"screen":"pass"' 1500):stage.png"
  "$(first "$t" '"screen":"pass".*"enemies":(1[2-9]|[2-9][0-9]),'):formations.png"
  "$(first "$t" '"fortress":1' 540):fortress.png"
  "$(first "$t" '"bossPhase":1,.*"mapMode":0,"enemies":([89]|[1-9][0-9])' 250):boss.png"
  "$(first "$t" '"clearTimer":150,'):stage-clear.png"
  "$(first "$t" '"screen":"game-over"' 60):game-over.png"
)
args=()
for shot in "${snaps[@]}"; do args+=(--snap "${shot%%:*}:$out/${shot#*:}"); done
rm -rf "$work/pilot" && mkdir -p "$work/pilot"
(cd "$build" && APPDATA="$work/pilot" ./zevheadless --pilot 3 "${args[@]}" >/dev/null)
rm -rf "$work/hidden" && mkdir -p "$work/hidden"
(cd "$build" && APPDATA="$work/hidden" ./zevheadless --pilot 3 --pilot-hidden \
   --snap "$(first "$work/hidden.trace" '"screen":"pass"' 1500):$out/stage-hidden.png" >/dev/null)

# Every enemy and bullet slot in use, which play at these levels seldom reaches: drawn by the
# game's own picture test with the pools filled.
(cd "$build" && ZEV_GAME_PICTURES="$work" ./tests/zev_game_tests --gtest_filter='GamePictures.AFullBulletPool' >/dev/null)
cp "$work/bullets.png" "$out/bullets.png"

# Without the stage map the boot ends in the fatal ending (ZEV_DATA_DIR: not the build's own map).
cp "$build/zev.dat" "$build/zev.ixm" "$work/nomap/" 2>/dev/null || cp "$build/zev.dat" "$work/nomap/"
(cd "$work/nomap" && APPDATA="$work/appdata" ZEV_DATA_DIR="$work/nomap" "$build/zevheadless" --frames 300 --snap "280:$out/fatal-ending.png")
echo "pictures in $out"
