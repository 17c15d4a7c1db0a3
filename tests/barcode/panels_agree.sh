#!/usr/bin/env bash
# Real reads of every kind shown in their result panels: each symbol is
# written by zint (with quiet zones, 2 px per module) and read with
# `barcode-read --panels`; the panes printed must equal the reviewed texts of
# panels_expected.txt. With --update the file is written afresh from the
# reads (review the difference before keeping it).
#
# panels_expected.txt: a line "@ <zint options>" per symbol, followed by the
# panel sections barcode-read prints for it ("== <entry>: panel <n>" and one
# line per pane).
set -euo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/panels_expected.txt
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

actual=$dir/actual.txt
: >"$actual"
grep '^@ ' "$expected" | while IFS= read -r line; do
  options=${line#@ }
  echo "$line" >>"$actual"
  eval "zint --quietzones --scale 2 $options -o '$dir/symbol.png'" >/dev/null
  "$tool" --panels "$dir/symbol.png" | sed -n '/^== /,$p' >>"$actual" || true
done

if [ "$update" = "--update" ]; then
  cp "$actual" "$expected"
  echo "wrote $expected"
  exit 0
fi
if ! diff -u "$expected" "$actual"; then
  echo "panels differ from panels_expected.txt"
  exit 1
fi
echo "$(grep -c '^@ ' "$expected") symbols, panels as expected"
