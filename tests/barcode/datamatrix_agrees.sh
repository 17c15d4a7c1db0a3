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

# The data bytes of barcode-read's DataMatrix line (bytes other than
# printable ASCII written as \xNN), as hex.
ours() {
  local text
  text=$("$tool" "$1" 2>/dev/null | sed -n 's/^DataMatrix \([^ ]*\) check .*$/\1/p' | head -n 1)
  printf '%b' "$text" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
dmtx() {
  dmtxread "$1" 2>/dev/null | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
zxing() {
  ZXingReader -format DataMatrix -bytes "$1" 2>/dev/null | od -An -tx1 | tr -s ' \n' ' ' |
    sed 's/^ //; s/ $//; s/ 1d / /g; s/ 1d$//; s/^1d //'
}

compare() {  # image, expected hex
  local image=$1 want=$2 got z
  got=$(ours "$image")
  checked=$((checked + 1))
  if [ "$got" != "$want" ]; then
    echo "MISMATCH $(basename "$image"): expected '$want', barcode-read '$got'"
    failures=$((failures + 1))
  fi
  if [ -n "${3:-}" ]; then
    z=$(dmtx "$image")
    [ "$z" = "$want" ] || { echo "dmtxread disagrees on $(basename "$image"): '$z'"; failures=$((failures + 1)); }
  fi
  z=$(zxing "$image")
  [ "$z" = "$want" ] || { echo "ZXingReader disagrees on $(basename "$image"): '$z'"; failures=$((failures + 1)); }
}

hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

n=0
while IFS='|' read -r options data; do
  for module in 3 5 8; do
    n=$((n + 1))
    image=$dir/dmtx-$n.png
    # shellcheck disable=SC2086
    printf '%b' "$data" | dmtxwrite $options -d "$module" -m 12 -o "$image"
    compare "$image" "$(printf '%b' "$data" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')" dmtx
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
    compare "$image" "$(hex "$data")" dmtx
  done
  for data in "[01]09501101530003[17]250101[10]ABC123" "[01]09501101530003[3103]001234[21]SER1"; do
    n=$((n + 1))
    image=$dir/zint-$n.png
    zint -b DATAMATRIX --gs1 --quietzones --scale "$scale" -d "$data" -o "$image" >/dev/null
    compare "$image" "$(hex "$(tr -d '[]' <<<"$data")")"
    # The GS1 result comes first, with the pairs of the identifiers.
    first=$("$tool" "$image" | head -n 1)
    case "$first" in
      "GS1 (SSCC-14)09501101530003"*) ;;
      *) echo "no GS1 result first in $(basename "$image"): $first"; failures=$((failures + 1)) ;;
    esac
  done
done

# More than one data region: read by the others, never by barcode-read.
for size in 32x32 8x32 16x36; do
  image=$dir/large-$size.png
  printf 'TWO REGIONS' | dmtxwrite -e c -s "$size" -d 4 -m 12 -o "$image"
  [ "$(dmtx "$image")" = "$(hex 'TWO REGIONS')" ] || echo "dmtxread does not read $size"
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
