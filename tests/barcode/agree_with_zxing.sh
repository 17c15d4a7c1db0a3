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
for symbol in "${symbols[@]}"; do
  read -r type data <<<"$symbol"
  images=()
  for scale in 1 1.5 2.5; do
    images+=("$dir/$type-$data-$scale.png")
    zint -b "$type" -d "$data" --scale "$scale" -o "${images[-1]}" >/dev/null
  done
  expected=$(ZXingReader -1 "${images[@]}" | sed -n 's/^[^ ]* [^ ]* "\(.*\)"$/\1/p' | sort -u)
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
  ours=$("$tool" "${images[@]}" || true)
  for image in "${images[@]}"; do
    if [ "$(wc -l <<<"$expected")" -ne 1 ] || [ -z "$expected" ] ||
       ! awk -v file="$image:" -v want="$expected" \
           '$1 == file && $3 == want { split($5, c, "/"); if (c[1] == c[2]) found = 1 }
            END { exit !found }' <<<"$ours"; then
      echo "MISMATCH $type $data $(basename "$image"): ZXingReader '$expected', barcode-read:"
      grep -F "$image:" <<<"$ours" || true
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
