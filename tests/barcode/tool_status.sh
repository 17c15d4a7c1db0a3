#!/usr/bin/env bash
# barcode-read's help and its exit status for a failed check: EAN-13 and
# Code 128 symbols drawn from zint's module rows with two data characters
# exchanged are printed with "check-failed" and exit 3; the symbols as zint
# wrote them exit 0.
set -uo pipefail
tool=${1:?barcode-read}
strip=${2:?barcode-strip}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

help=$("$tool" --help)
status=$?
for word in check-failed "3 a result's check" "0 something was read" magnification reversed \
  "control characters" "as \"*\"" "FNC1 left out" "\\xNN"; do
  if ! grep -qF -- "$word" <<<"$help"; then
    echo "--help does not tell \"$word\""
    failures=$((failures + 1))
  fi
done
[ $status -eq 0 ] || { echo "--help: status $status"; failures=$((failures + 1)); }
"$tool" -h >/dev/null || { echo "-h: status $?"; failures=$((failures + 1)); }

# name | dump | exchanged dump (zint -b EANX -d 400638133393: right-hand
# digits 3 and 9; zint -b CODE128 -d AB12: "A" and "B")
symbols=(
  "EAN-13|A3 53 AF 7A 25 9A A1 42 85 D2 16 6A|A3 53 AF 7A 25 9A A1 42 E9 0A 16 6A"
  "Code_128|D2 14 62 2C 4E 6C E5 97 31 D6|D2 11 62 8C 4E 6C E5 97 31 D6"
)
for symbol in "${symbols[@]}"; do
  IFS='|' read -r kind dump exchanged <<<"$symbol"
  "$strip" --ppm 3 "$dump" "$dir/right.pgm" && "$strip" --ppm 3 "$exchanged" "$dir/wrong.pgm"
  for run in "right 0" "wrong 3"; do
    read -r image want <<<"$run"
    out=$("$tool" "$dir/$image.pgm")
    status=$?
    line=$(grep "^$kind " <<<"$out")
    failed=0
    [[ " $line " = *" check-failed "* ]] && failed=1
    if [ $status -ne "$want" ] || [ -z "$line" ] || [ $failed -ne $((want == 3)) ]; then
      echo "$kind $image: status $status, expected $want:"
      echo "$out"
      failures=$((failures + 1))
    fi
  done
done

# Several images: an error before a failed check, a failed check before an
# image without a reading.
pbmmake -white 40 20 >"$dir/blank.pbm"
head -c 20 "$dir/right.pgm" >"$dir/cut.pgm"
for run in "3 $dir/wrong.pgm $dir/blank.pbm" "2 $dir/cut.pgm $dir/wrong.pgm" "1 $dir/right.pgm $dir/blank.pbm"; do
  read -r want images <<<"$run"
  # shellcheck disable=SC2086
  "$tool" $images >/dev/null 2>&1
  status=$?
  if [ $status -ne "$want" ]; then
    echo "barcode-read $images: status $status, expected $want"
    failures=$((failures + 1))
  fi
done

echo "$failures failures"
[ "$failures" -eq 0 ]
