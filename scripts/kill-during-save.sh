#!/usr/bin/env bash
# Kills a program with SIGKILL at random moments while it saves zev.ee and zev.ini with the real
# save functions, and checks after every kill that each file is whole, the old or the new one byte
# for byte, and that the next start leaves no temporary file behind:
#   scripts/kill-during-save.sh [KILLS] [DRIVER]
# KILLS defaults to 200; DRIVER is the save loop, build/release/tests/zev_save_driver by default.
# The files live in a fresh folder under $TMPDIR (KILL_SAVE_FOLDER to choose another file system).
set -euo pipefail
shopt -s nullglob

kills=${1:-200}
driver=${2:-build/release/tests/zev_save_driver}
[ -x "$driver" ] || { echo "kill-during-save: no save driver at $driver (make build)" >&2; exit 2; }
folder=$(mktemp -d "${KILL_SAVE_FOLDER:-${TMPDIR:-/tmp}}/zev-kill-XXXXXX")
trap 'rm -rf "$folder"' EXIT
export APPDATA=$folder/appdata
mkdir -p "$APPDATA" "$folder/references"
data=$APPDATA/vaskel

"$driver" references "$folder/references"
"$driver" save 0

whole() {  # whole FILE KIND: the file is one of the two a save can leave
  cmp -s "$1" "$folder/references/$2.0" || cmp -s "$1" "$folder/references/$2.1"
}

cut=0
for ((i = 1; i <= kills; i++)); do
  "$driver" loop &
  pid=$!
  # Up to 40 ms: the start of the program and a few dozen saves.
  sleep "0.0$(printf '%02d' $((RANDOM % 40)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  for kind in ee ini; do
    if ! whole "$data/zev.$kind" "$kind"; then
      echo "kill-during-save: after kill $i, zev.$kind is neither the old nor the new file" >&2
      exit 1
    fi
  done
  left=("$data"/.zev.ee.save-?????? "$data"/.zev.ini.save-??????)
  [ ${#left[@]} -eq 0 ] || cut=$((cut + 1))
  "$driver" start
  left=("$data"/.zev.ee.save-?????? "$data"/.zev.ini.save-??????)
  if [ ${#left[@]} -ne 0 ]; then
    echo "kill-during-save: after kill $i the next start left ${left[*]}" >&2
    exit 1
  fi
done
echo "kill-during-save: $kills kills, $cut of them in the middle of a save (a temporary left);" \
  "every file whole, nothing left after the next start"
