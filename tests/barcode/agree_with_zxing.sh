#!/usr/bin/env bash
# Renders EAN/UPC symbols with zint at 2, 3 and 5 pixels per module and
# reads them with barcode-read and with ZXingReader; fails unless
# barcode-read finds ZXingReader's text in every image, with the check digit
# read equal to the one computed. The first symbol is also read as PBM and
# TIFF made from its PNG at 3 pixels per module, and with a rule line above.
set -euo pipefail
tool=${1:?barcode-read}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

symbols=(
  "EANX 978316148410" "EANX 1234567" "UPCA 01234567890" "UPCE 0123456"
  "UPCE 1123455" "ISBNX 9780306406157" "EANX 490123456789"
)
# The images of every symbol first; then ZXingReader reads all of their PNGs
# in one start and barcode-read all of the images in another (each line of
# both starts with the image's path).
declare -A images_of
all=()
pngs=()
for symbol in "${symbols[@]}"; do
  read -r type data <<<"$symbol"
  images=()
  for scale in 1 1.5 2.5; do
    images+=("$dir/$type-$data-$scale.png")
    zint -b "$type" -d "$data" --scale "$scale" -o "${images[-1]}" >/dev/null
  done
  pngs+=("${images[@]}")
  if [ "$symbol" = "${symbols[0]}" ]; then
    pngtopnm "${images[1]}" >"$dir/$type-$data.pnm" 2>/dev/null
    pnmtotiff "$dir/$type-$data.pnm" >"$dir/$type-$data.tif" 2>/dev/null
    # The same image with a margin and a rule line above the bars.
    width=$(pnmfile "$dir/$type-$data.pnm" | sed -n 's/.*, \([0-9]*\) by .*/\1/p')
    pbmmake -white "$width" 3 >"$dir/margin.pbm"
    pbmmake -black "$width" 2 >"$dir/rule.pbm"
    pnmcat -tb "$dir/margin.pbm" "$dir/rule.pbm" "$dir/margin.pbm" "$dir/$type-$data.pnm" \
      >"$dir/$type-$data-ruled.pbm" 2>/dev/null
    images+=("$dir/$type-$data.pnm" "$dir/$type-$data.tif" "$dir/$type-$data-ruled.pbm")
  fi
  images_of[$symbol]=${images[*]}
  all+=("${images[@]}")
done

# ZXingReader's texts by image ("<path> <format> "<text>"").
declare -A zxing
pattern='^([^ ]*) [^ ]* "(.*)"$'
while IFS= read -r line; do
  [[ $line =~ $pattern ]] && zxing[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done < <(ZXingReader -1 "${pngs[@]}")
# barcode-read's lines by image.
declare -A ours
while IFS= read -r line; do
  ours[${line%%: *}]+=$line$'\n'
done < <("$tool" "${all[@]}" || true)

for symbol in "${symbols[@]}"; do
  read -r type data <<<"$symbol"
  # ZXingReader's text of the symbol: the one text of its PNGs.
  declare -A texts=()
  for scale in 1 1.5 2.5; do
    image=$dir/$type-$data-$scale.png
    [[ -v zxing[$image] ]] && texts[${zxing[$image]}]=1
  done
  expected=""
  ((${#texts[@]} == 1)) && expected=${!texts[*]}
  said=${!texts[*]}
  unset texts
  for image in ${images_of[$symbol]}; do
    # A line of the image with ZXingReader's text and the check digit read
    # equal to the one computed.
    found=0
    while read -r -a f; do
      ((${#f[@]} >= 5)) || continue
      [[ ${f[0]} == "$image:" && ${f[2]} == "$expected" && ${f[4]} == */* ]] || continue
      read_digit=${f[4]%%/*}
      rest=${f[4]#*/}
      [ "$read_digit" = "${rest%%/*}" ] && found=1
    done <<<"${ours[$image]-}"
    if [ -z "$expected" ] || [ $found = 0 ]; then
      echo "MISMATCH $type $data $(basename "$image"): ZXingReader '$said', barcode-read:"
      printf '%s' "${ours[$image]-}"
      failures=$((failures + 1))
    fi
  done
done
# Damaged files and bad rectangles are errors (status 2); an image without a
# symbol reads nothing (status 1).
first=$dir/EANX-978316148410-1.png
head -c 300 "$first" >"$dir/cut.png"
pbmmake -white 40 20 >"$dir/blank.pbm"
huge=9223372036854775807
for run in "2 $dir/cut.png" "2 --rect 0,0,9999,10 $first" "2 --rect $huge,0,$huge,10 $first" \
           "1 $dir/blank.pbm"; do
  read -r want args <<<"$run"
  status=0
  # shellcheck disable=SC2086
  "$tool" $args >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "barcode-read $args: status $status, expected $want"
    failures=$((failures + 1))
  fi
done

echo "$failures mismatches"
[ "$failures" -eq 0 ]
