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

# The symbols, read by one start of barcode-read: an image's result lines
# start with its path, its panel sections follow them.
images=()
while IFS= read -r line; do
  images+=("$dir/symbol-${#images[@]}.png")
  eval "zint --quietzones --scale 2 ${line#@ } -o '${images[-1]}'" >/dev/null
done < <(grep '^@ ' "$expected")
"$tool" --panels "${images[@]}" >"$dir/read.txt" || true

actual=$dir/actual.txt
awk -v prefix="$dir/symbol-" '
  NR == FNR {
    if (/^@ /) symbols[count++] = $0
    next
  }
  index($0, prefix) == 1 {
    image = substr($0, length(prefix) + 1) + 0
    panels = 0
    next
  }
  /^== / { panels = 1 }
  panels { section[image] = section[image] $0 "\n" }
  END { for (k = 0; k < count; ++k) printf "%s\n%s", symbols[k], section[k] }
' "$expected" "$dir/read.txt" >"$actual"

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
