#!/usr/bin/env bash
# How hard the game is, measured with the automatic pilot: ten whole games (seeds 1 to 10) for the
# perfect pilot and for the pilot handicapped like a person (late reactions, a stick held a while,
# an aim that is a little off), each logged frame by frame, then one table per handicap: the stage
# each game reached, lives lost, time, bullets on screen per stage, and the longest stretch of each
# boss phase with nothing on screen to dodge or to shoot. The tables go into docs/pilot.md between
# its difficulty markers (with --write) or to stdout.
#   scripts/difficulty.sh [--write] [BUILD_FOLDER]     (default build/release; JOBS games at once)
# A handicap is NAME:REACTION:HOLD:AIM; HANDICAPS overrides the list, SEEDS the seeds. A game that
# has not ended after LIMIT seconds (default 900) is cut there, and its table says so. LOGS names a
# folder to keep the frame logs in.
set -euo pipefail
cd "$(dirname "$0")/.."
write=""
if [ "${1:-}" = "--write" ]; then write="--write docs/pilot.md"; shift; fi
build=$(realpath "${1:-build/release}")
handicaps=${HANDICAPS:-"perfect:0:0:0 reaction8:8:8:0 reaction15:15:8:0 reaction8-aim4:8:8:4"}
seeds=${SEEDS:-"$(seq 1 10)"}
limit=${LIMIT:-900}
jobs=${JOBS:-4}
if [ -n "${LOGS:-}" ]; then
  work=$(realpath -m "$LOGS") && mkdir -p "$work"  # the logs are kept there
else
  work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
fi

for h in $handicaps; do
  for seed in $seeds; do echo "$h $seed"; done
done | xargs -P "$jobs" -L 1 bash -c '
  IFS=: read -r name reaction hold aim <<< "$0"
  export APPDATA="'"$work"'/home-$name-$1"
  mkdir -p "$APPDATA"
  cd "'"$build"'" && timeout '"$limit"' ./zevheadless --pilot "$1" --pilot-reaction "$reaction" \
    --pilot-hold "$hold" --pilot-aim "$aim" --pilot-log "'"$work"'/$name-$1.tsv" > /dev/null || [ $? = 124 ]'

/usr/bin/python3 scripts/difficulty.py --logs "$work" --handicaps "$handicaps" --seeds "$(echo $seeds)" \
  $write
