#!/usr/bin/env bash
# DataMatrix symbols written by dmtxwrite (every encodation, square and
# rectangular sizes, module sizes 3 to 8 px) and by zint (plain and GS1,
# with quiet zones, at 2 and 3 px) are read by barcode-read, dmtxread and
# ZXingReader; fails unless barcode-read gives the same bytes as both (GS1
# separators left out). Symbols of more than one data region, which the
# other two read, must give barcode-read nothing: no read is better than a
# wrong one.
set -euo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
checked=0

# Standard input as hex bytes separated by single spaces ("41 0d 42").
tohex() {
  local bytes
  bytes=$(od -An -v -tx1)
  read -ra bytes -d '' <<<"$bytes" || true
  echo "${bytes[*]}"
}
# The same of a text of printable ASCII and \xNN escapes (as barcode-read
# prints its texts) without starting a process: sets $hexed.
hex_of() {
  local text=$1 i=0 c code bytes=()
  while ((i < ${#text})); do
    c=${text:i:1}
    if [[ $c == \\ && ${text:i+1:1} == x && ${text:i+2:2} =~ ^[0-9A-Fa-f]{2}$ ]]; then
      bytes+=("${text:i+2:2}")
      i=$((i + 4))
    else
      printf -v code %02x "'$c"
      bytes+=("$code")
      i=$((i + 1))
    fi
  done
  hexed=${bytes[*],,}
}
# barcode-read reads every image of the run in one start, as ZXingReader
# does (each line then starts with the image's path and ": "): the text of
# its first DataMatrix line (bytes other than printable ASCII written as
# \xNN) and its first line of each image.
declare -A ours_text ours_first
ours_all() {
  local line image result
  while IFS= read -r line; do
    image=${line%%: *}
    result=${line#*: }
    [[ -v ours_first[$image] ]] || ours_first[$image]=$result
    if [[ ! -v ours_text[$image] && $result =~ ^DataMatrix\ ([^ ]*)\ check\  ]]; then
      ours_text[$image]=${BASH_REMATCH[1]}
    fi
  done < <("$tool" "$@" 2>/dev/null)
}
dmtx() {
  dmtxread "$1" 2>/dev/null | tohex
}

# ZXingReader reads every image of the run at once, once they are all
# written; its bytes of each image, GS1 separators (1d) left out.
declare -A zxing_bytes
zxing_all() {
  local line file='' byte bytes
  while IFS= read -r line; do
    case "$line" in
      "File: "*) file=${line#File:}; file=${file#"${file%%[! ]*}"} ;;
      "Bytes: "*)
        bytes=()
        for byte in ${line#Bytes:}; do
          [ "$byte" = 1D ] || bytes+=("${byte,,}")
        done
        zxing_bytes[$file]=${bytes[*]} ;;
    esac
  done < <(ZXingReader -format DataMatrix "$@" 2>/dev/null)
}

# The images and what they hold: "image|expected hex|dmtx or empty|gs1 or empty".
images=()
compare() {  # image, expected hex, dmtx (also checked by dmtxread)
  local image=$1 want=$2 got z
  hex_of "${ours_text[$image]-}"
  got=$hexed
  checked=$((checked + 1))
  if [ "$got" != "$want" ]; then
    echo "MISMATCH $(basename "$image"): expected '$want', barcode-read '$got'"
    failures=$((failures + 1))
  fi
  if [ -n "${3:-}" ]; then
    z=$(dmtx "$image")
    [ "$z" = "$want" ] || { echo "dmtxread disagrees on $(basename "$image"): '$z'"; failures=$((failures + 1)); }
  fi
  z=${zxing_bytes[$image]-}
  [ "$z" = "$want" ] || { echo "ZXingReader disagrees on $(basename "$image"): '$z'"; failures=$((failures + 1)); }
}

n=0
while IFS='|' read -r options data; do
  want=$(printf '%b' "$data" | tohex)
  for module in 3 5 8; do
    n=$((n + 1))
    image=$dir/dmtx-$n.png
    # shellcheck disable=SC2086
    printf '%b' "$data" | dmtxwrite $options -d "$module" -m 12 -o "$image"
    images+=("$image|$want|dmtx|")
  done
done <<'EOF'
-e a|123456
-e a|Hello, World! 0123
-e c|ABC123 XYZ DATAMATRIX
-e t|hello world text 42
-e x|ABC*123>XYZ\r999
-e e|EDIFACT DATA 123
-e 8|AB\001\377CD
-e a -s 8x18|RECT12
-e c -s 12x26|RECTANGLE 12X26
-e t -s 26x26|largest single region symbol 26x26
EOF

for scale in 1 1.5; do
  for data in "Zint DataMatrix" "0123456789012345678901234567890123456789"; do
    n=$((n + 1))
    image=$dir/zint-$n.png
    zint -b DATAMATRIX --square --quietzones --scale "$scale" -d "$data" -o "$image" >/dev/null
    hex_of "$data"
    images+=("$image|$hexed|dmtx|")
  done
  for data in "[01]09501101530003[17]250101[10]ABC123" "[01]09501101530003[3103]001234[21]SER1"; do
    n=$((n + 1))
    image=$dir/zint-$n.png
    zint -b DATAMATRIX --gs1 --quietzones --scale "$scale" -d "$data" -o "$image" >/dev/null
    hex_of "${data//[][]/}"
    images+=("$image|$hexed||gs1")
  done
done

zxing_all "${images[@]%%|*}"
ours_all "${images[@]%%|*}"
for entry in "${images[@]}"; do
  IFS='|' read -r image want dmtx gs1 <<<"$entry"
  compare "$image" "$want" "$dmtx"
  [ -n "$gs1" ] || continue
  # The GS1 result comes first, with the pairs of the identifiers.
  first=${ours_first[$image]-}
  case "$first" in
    "GS1 (SSCC-14)09501101530003"*) ;;
    *) echo "no GS1 result first in $(basename "$image"): $first"; failures=$((failures + 1)) ;;
  esac
done

# More than one data region: read by the others, never by barcode-read.
for size in 32x32 8x32 16x36; do
  image=$dir/large-$size.png
  printf 'TWO REGIONS' | dmtxwrite -e c -s "$size" -d 4 -m 12 -o "$image"
  hex_of 'TWO REGIONS'
  [ "$(dmtx "$image")" = "$hexed" ] || echo "dmtxread does not read $size"
  status=0
  "$tool" "$image" >/dev/null 2>&1 || status=$?
  checked=$((checked + 1))
  if [ "$status" -ne 1 ]; then
    echo "barcode-read read the $size symbol (status $status)"
    failures=$((failures + 1))
  fi
done

echo "$checked images, $failures mismatches"
[ "$failures" -eq 0 ]
