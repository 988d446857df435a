#!/usr/bin/env bash
# The contact sheets of the art, from a built game:  scripts/make-contact-sheets.sh [BUILD_DIR]
#   docs/fonts/font<N>-sheet.png   every glyph of each font, in colours the game gives it, drawn
#                                  with the game's own font code
#   docs/screens/bosses.png        the twelve stage bosses with their escorts, in play
#   docs/screens/fortress-parts.png  the fortress as its parts fly in, stand together and fire
#   docs/screens/items.png         the items beside the bullet dot, in the bullets' colours
#   docs/screens/set-pieces.png    one frame of each stage type's set piece
# The runs are deterministic: the same build gives the same pictures. Needs Debian's python3-pil.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/release}" && pwd)
out=$(pwd)/docs/screens
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sheets() { /usr/bin/python3 scripts/contact_sheets.py "$@"; }

colours=("255,70,250,220" "255,70,220,250" "255,250,70,75" "255,171,107,227" "236,129,177,126" "255,250,70"
         "255,250,220" "255,70,250,220")
mkdir -p docs/fonts
for n in 0 1 2 3 4 5 6 7; do
  "$build/zevdata" font sheet "$build/zev.dat" "$n" "docs/fonts/font$n-sheet.png" --colours "${colours[$n]}"
done

sheets items "$out/items.png"

# A whole game of the pilot's that reaches stage 13, so that it meets all twelve bosses; the
# frames are found in its log and trace, then the game is played again with the snaps.
seed=""
for try in 3 1 2 4 5 6 7 8 9 10; do
  rm -rf "$work/home" && mkdir -p "$work/home"
  (cd "$build" && APPDATA="$work/home" ./zevheadless --pilot "$try" --pilot-log "$work/log.tsv" \
     --trace "$work/trace.jsonl" >/dev/null)
  if awk -F'\t' 'NR > 1 && $2 >= 13 && $3 >= 1 { found = 1 } END { exit !found }' "$work/log.tsv"; then
    seed=$try
    break
  fi
done
[ -n "$seed" ] || { echo "no pilot seed reaches stage 13" >&2; exit 1; }

# Each stage's boss a second after it has come down, its escorts about it.
args=() boss=()
for stage in $(seq 1 12); do
  frame=$(awk -F'\t' -v s="$stage" 'NR > 1 && $2 == s && $13 == 1 && $11 >= 2 { n++ } n == 60 { print $1; exit }' \
            "$work/log.tsv")
  [ -n "$frame" ] || frame=$(awk -F'\t' -v s="$stage" 'NR > 1 && $2 == s && $13 == 1 { print $1; exit }' "$work/log.tsv")
  args+=(--snap "$frame:$work/boss$stage.png")
  boss+=("stage $stage=$work/boss$stage.png")
done
# The first fortress: its parts are spawned 250 frames into its warning.
warned=$(grep -m1 '"fortress":1' "$work/trace.jsonl" | sed 's/.*"frame":\([0-9]*\).*/\1/')
fortress=()
for age in 100 200 240 275 330; do
  args+=(--snap "$((warned + 250 + age)):$work/fortress$age.png")
  fortress+=("age $age=$work/fortress$age.png")
done
rm -rf "$work/home" && mkdir -p "$work/home"
(cd "$build" && APPDATA="$work/home" ./zevheadless --pilot "$seed" "${args[@]}" >/dev/null)
sheets grid "$out/bosses.png" 4 0 0 224 176 "${boss[@]}"
sheets grid "$out/fortress-parts.png" 5 32 20 192 140 "${fortress[@]}"

# Each set piece alone on a map after a quiet stretch, on the first stage, the pilot playing:
# the frame where its last 16 rows fill the screen.
maps=content/maps
sources=("$maps/open_country.txt" "$maps/villages.txt" "$maps/woods_and_water.txt" "$maps/hideouts.txt"
         "$maps/fortifications.txt")
pieces=("open country:59:378" "villages:60:378" "woods and water:61:378" "hideouts:62:378" "fortifications:63:522")
set=()
for piece in "${pieces[@]}"; do
  IFS=: read -r name id after <<< "$piece"
  dir="$work/piece$id"
  mkdir -p "$dir/home"
  ln -sf "$build/zev.dat" "$build/zev.ixm" "$dir/"
  printf 'sequence\n53 %s\nend\n' "$id" > "$dir/sequence.txt"
  "$build/zevdata" map compile "${sources[@]}" "$dir/sequence.txt" "$dir/zev.map" >/dev/null
  (cd "$dir" && APPDATA="$dir/home" "$build/zevheadless" --pilot 1 --frames 2000 --trace "$dir/trace.jsonl" >/dev/null)
  play=$(grep -m1 '"screen":"pass"' "$dir/trace.jsonl" | sed 's/.*"frame":\([0-9]*\).*/\1/')
  rm -rf "$dir/home" && mkdir -p "$dir/home"
  (cd "$dir" && APPDATA="$dir/home" "$build/zevheadless" --pilot 1 --frames $((play + after + 2)) \
     --snap "$((play + after)):$dir/shot.png" >/dev/null)
  set+=("$name=$dir/shot.png")
done
sheets grid "$out/set-pieces.png" 5 0 0 224 288 "${set[@]}"
echo "contact sheets in docs/fonts and $out"
