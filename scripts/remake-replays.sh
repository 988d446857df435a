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
# special item, the strongest there is). The plain credit is a seed whose game ends in some
# twenty stages (the verifier's tests want one that takes it over a second to play; most of the
# pilot's games run to thirty); the hidden-mode and the strongest credits are played by the pilot
# handicapped like a person, whose games end sooner.
scenarios=(
  "credit --pilot 7"
  "hidden --pilot 3 --pilot-hidden --pilot-reaction 8 --pilot-hold 8"
  "strongest --pilot 14 --pilot-special --pilot-reaction 8 --pilot-hold 8"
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

# The hidden-mode run once more in format version 1, for the test that an older replay still
# plays (to the same trace) but names no rules: the first 328 bytes of the header (version 1 and
# that header size), the same frames, the check value made again.
/usr/bin/python3 - "$out/hidden.zrp" "$out/v1/hidden.zrp" <<'PY'
import struct, sys, zlib
v2 = open(sys.argv[1], "rb").read()
header_size = struct.unpack(">H", v2[6:8])[0]
v1 = bytearray(v2[:328])
v1[4:8] = struct.pack(">HH", 1, 328)
v1 += v2[header_size:-4]
v1 += struct.pack(">I", zlib.crc32(v1) & 0xFFFFFFFF)
open(sys.argv[2], "wb").write(v1)
PY
echo "v1/hidden: $(stat -c %s "$out/v1/hidden.zrp") bytes"
