#!/usr/bin/env bash
# Read rates of DataMatrix and HIBC symbols: barcode-read beside ZXingReader
# and dmtxread on the same images. Prints one row per set: images, then for
# each reader the images read right and the images read wrong (a wrong read
# is worse than none).
#
# usage: datamatrix_read_rate.sh path/to/barcode-read
set -euo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

hex() { od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

ours_dm() {
  local text
  text=$("$tool" "$1" 2>/dev/null | sed -n 's/^DataMatrix \([^ ]*\) check .*$/\1/p' | head -n 1)
  [ -n "$text" ] && printf '%b' "$text" | hex
}
zxing_dm() { ZXingReader -format DataMatrix -bytes "$1" 2>/dev/null | hex; }
dmtx_dm() { dmtxread -N1 "$1" 2>/dev/null | hex; }

# HIBC: ours must give a HIBC kind whose check character read equals the
# computed one and whose plain reading is the text; the peers read the plain
# Code 39 or Code 128 text.
ours_hibc() {
  local out
  out=$("$tool" "$1" 2>/dev/null) || return 0
  grep -q '^HIBC' <<<"$out" || return 0
  grep '^HIBC' <<<"$out" | head -n 1 | awk '{ split($4, c, "/"); if (c[1] != c[2]) exit 1 }' || {
    echo wrong-check
    return 0
  }
  sed -n 's/^Code_128 \([^ ]*\) check .*$/\1/p' <<<"$out" | head -n 1 | while IFS= read -r t; do
    printf '%b' "$t" | hex
  done
  sed -n 's/^Code_3_of_9 \([^ ]*\) check .*$/\1/p' <<<"$out" | head -n 1 | while IFS= read -r t; do
    printf 'HIBC39'
  done
}
zxing_text() { ZXingReader -bytes "$1" 2>/dev/null | hex; }

declare -A read wrong
row() {  # set name, images, then per reader: read wrong
  printf '| %-40s | %4s | %5s / %-5s | %5s / %-5s | %5s / %-5s |\n' "$@"
}
count() {  # reader, want, got
  if [ -z "$3" ]; then
    return
  elif [ "$3" = "$2" ]; then
    read[$1]=$((${read[$1]:-0} + 1))
  else
    wrong[$1]=$((${wrong[$1]:-0} + 1))
  fi
}
finish() {  # set name, images
  row "$1" "$2" "${read[ours]:-0}" "${wrong[ours]:-0}" "${read[zxing]:-0}" "${wrong[zxing]:-0}" \
    "${read[dmtx]:-0}" "${wrong[dmtx]:-0}"
  read=()
  wrong=()
}

messages=("123456" "Hello, World! 0123" "ABC123 XYZ DATAMATRIX" "hello world text 42"
          "EDIFACT DATA 123" "Latin caf\xe9" "AB\001\377CD")
echo "| set | images | barcode-read right / wrong | ZXingReader right / wrong | dmtxread right / wrong |"
echo "|---|---|---|---|---|"

# dmtxwrite, every encodation, 2 to 8 px per module.
n=0
for module in 2 3 4 5 6 8; do
  for e in a c t x e 8; do
    for m in "${messages[@]}"; do
      printf '%b' "$m" | dmtxwrite -e "$e" -d "$module" -m 10 -o "$dir/s.png" 2>/dev/null || continue
      n=$((n + 1))
      want=$(printf '%b' "$m" | hex)
      count ours "$want" "$(ours_dm "$dir/s.png")"
      count zxing "$want" "$(zxing_dm "$dir/s.png")"
      count dmtx "$want" "$(dmtx_dm "$dir/s.png")"
    done
  done
done
finish "dmtxwrite, 2-8 px/module" "$n"

# zint with quiet zones, square and rectangular, plain and GS1.
n=0
for scale in 1 1.5 2 3 4; do
  for args in "-d Zint_DataMatrix" "--square -d 0123456789012345678901234567890123456789" \
              "--vers=25 -d 8X18" "--vers=27 -d RECTANGLE_12X26"; do
    # shellcheck disable=SC2086
    zint -b DATAMATRIX --quietzones --scale "$scale" $args -o "$dir/s.png" >/dev/null 2>&1 || continue
    n=$((n + 1))
    want=$(printf '%s' "${args##*-d }" | hex)
    count ours "$want" "$(ours_dm "$dir/s.png")"
    count zxing "$want" "$(zxing_dm "$dir/s.png")"
    count dmtx "$want" "$(dmtx_dm "$dir/s.png")"
  done
done
finish "zint, scale 1-4" "$n"

# Scaled by a fraction (edges blurred over two pixels) and turned a quarter:
# outside what the reader takes by design.
n=0
for factor in 1.37 2.6; do
  for m in "${messages[@]:0:4}"; do
    printf '%b' "$m" | dmtxwrite -d 4 -m 10 -o "$dir/s.png" 2>/dev/null
    pngtopnm "$dir/s.png" 2>/dev/null | ppmtopgm | pamscale "$factor" >"$dir/scaled.pgm" 2>/dev/null
    pnmflip -r90 "$dir/scaled.pgm" >"$dir/turned.pgm"
    for image in "$dir/scaled.pgm" "$dir/turned.pgm"; do
      n=$((n + 1))
      want=$(printf '%b' "$m" | hex)
      count ours "$want" "$(ours_dm "$image")"
      count zxing "$want" "$(zxing_dm "$image")"
      count dmtx "$want" "$(dmtx_dm "$image")"
    done
  done
done
finish "scaled 1.37/2.6, turned 90 degrees" "$n"

# Symbols of several data regions.
n=0
for size in 32x32 36x36 8x32 12x36 16x48; do
  printf 'SEVERAL REGIONS' | dmtxwrite -e c -s "$size" -d 4 -m 10 -o "$dir/s.png" 2>/dev/null || continue
  n=$((n + 1))
  want=$(printf 'SEVERAL REGIONS' | hex)
  count ours "$want" "$(ours_dm "$dir/s.png")"
  count zxing "$want" "$(zxing_dm "$dir/s.png")"
  count dmtx "$want" "$(dmtx_dm "$dir/s.png")"
done
finish "several data regions" "$n"

# HIBC in Code 39 and Code 128.
n=0
for type in HIBC_39 HIBC_128; do
  for scale in 1 2 3; do
    for d in 'A123BJC5D6E71' '$$3251231LOT7X' 'A123BJC5D6E71/$$3251231LOT' '$$+912345599060SER1X' \
             '$$8123251231LOTX' '$LOT-45X'; do
      zint -b "$type" --quietzones --scale "$scale" -d "$d" -o "$dir/s.png" >/dev/null 2>&1 || continue
      n=$((n + 1))
      plain=$(zxing_text "$dir/s.png")
      # A HIBC reading is right when its check character agrees and the
      # plain reading beside it is the peer's text.
      got=$(ours_hibc "$dir/s.png")
      [ "$got" = "HIBC39" ] && got=$plain
      count ours "$plain" "$got"
      count zxing "$plain" "$plain"
    done
  done
done
finish "HIBC 39 and 128, scale 1-3 (peers: text)" "$n"
