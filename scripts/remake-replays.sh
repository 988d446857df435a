#!/usr/bin/env bash
# Remakes the replays that guard the game's rules in the tests (tests/replays/), and the hash of
# the trace each one plays back to. Run it after a change to the rules, the stage map or the
# demo recording that is meant to change play, and say in the commit why.
#   scripts/remake-replays.sh [BUILD_FOLDER]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
out=$(realpath tests/replays)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, then the pilot's options: a credit to its game over in each case ("strongest" catches the
# special item, the strongest there is). The plain and the hidden-mode credit are played by the
# pilot handicapped like a person, whose games end sooner: the perfect pilot's plain game runs to
# some thirty stages, which the tests would take minutes to play back.
scenarios=(
  "credit --pilot 3 --pilot-reaction 8 --pilot-hold 8"
  "hidden --pilot 3 --pilot-hidden --pilot-reaction 8 --pilot-hold 8"
  "strongest --pilot 11 --pilot-special"
)

: > "$work/hashes.txt"
for scenario in "${scenarios[@]}"; do
  read -r name options <<< "$scenario"
  mkdir -p "$work/$name-record" "$work/$name-replay" "$work/$name-plain"
  # shellcheck disable=SC2086
  (cd "$build" && APPDATA="$work/$name-record" ./zevheadless $options --record "$out/$name.zrp" > /dev/null)
  hash=$(cd "$build" && APPDATA="$work/$name-replay" ./zevheadless --replay "$out/$name.zrp" --trace-hash | awk '/^trace /{print $2}')
  # A scenario that plays just like the pilot without its extra option guards nothing more.
  plain=$(echo "$options" | sed -E 's/ --pilot-(hidden|special)//')
  if [ "$plain" != "$options" ]; then
    # shellcheck disable=SC2086
    other=$(cd "$build" && APPDATA="$work/$name-plain" ./zevheadless $plain --trace-hash | awk '/^trace /{print $2}')
    if [ "$other" = "$hash" ]; then
      echo "$name: the pilot plays the same without its option; choose another seed" >&2
      exit 1
    fi
  fi
  echo "$name $hash" >> "$work/hashes.txt"
  echo "$name: $(stat -c %s "$out/$name.zrp") bytes, trace $hash"
done
cp "$work/hashes.txt" "$out/hashes.txt"
