#!/usr/bin/env bash
# Symbols that share rows, side by side on one page written with zint and
# netpbm: each is read, with its own text, whatever stands beside it.
set -uo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

symbol() { # symbol <name> <zint options...>: $dir/<name>.pnm at 2 px per module
  local name=$1
  shift
  zint --quietzones --scale 1 "$@" -o "$dir/$name.png" >/dev/null &&
    pngtopnm "$dir/$name.png" 2>/dev/null | ppmtopgm >"$dir/$name.pnm"
}
symbol code39 -b CODE39 -d CODE39TEXT
symbol code128 -b CODE128 --height 30 -d 'Code 128'
symbol itf14 -b ITF14 -d 1234567890123
symbol matrix1 -b DATAMATRIX --square -d 'DataMatrix text'
symbol matrix2 -b DATAMATRIX --square -d 'Second symbol'
pbmmake -white 30 10 | pnmtopnm >"$dir/gap.pnm"

# page | parts side by side (top-aligned on white) | readings, ";" between
pages=(
  "linear|code39 gap code128|Code_3_of_9 CODE39TEXT;Code_128 Code\\x20128"
  "matrix-linear|matrix1 gap itf14|DataMatrix DataMatrix\\x20text;ITF-14 12345678901231"
  "matrices|matrix1 matrix2|DataMatrix DataMatrix\\x20text;DataMatrix Second\\x20symbol"
  "all|code128 gap matrix2 gap itf14 gap matrix1 gap code39|Code_128 Code\\x20128;DataMatrix Second\\x20symbol;ITF-14 12345678901231;DataMatrix DataMatrix\\x20text;Code_3_of_9 CODE39TEXT"
)
for page in "${pages[@]}"; do
  IFS='|' read -r name parts readings <<<"$page"
  files=()
  for part in $parts; do files+=("$dir/$part.pnm"); done
  pnmcat -white -lr -jtop "${files[@]}" 2>/dev/null | pnmpad -white -left 40 -top 40 -bottom 60 \
    >"$dir/$name.pgm"
  out=$("$tool" "$dir/$name.pgm" | awk '{print $1, $2}')
  IFS=';' read -r -a want <<<"$readings"
  for reading in "${want[@]}"; do
    if ! grep -qxF -- "$reading" <<<"$out"; then
      echo "$name: no \"$reading\" in:"
      echo "$out"
      failures=$((failures + 1))
    fi
  done
  # Nothing but the symbols' readings (and the Interleaved 2 of 5 reading
  # of the ITF-14 symbol).
  while read -r line; do
    [ -z "$line" ] && continue
    case ";$readings;Interleaved_2_of_5 1234567890123;" in
      *";$line;"*) ;;
      *) echo "$name: wrong reading \"$line\""; failures=$((failures + 1)) ;;
    esac
  done <<<"$out"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
