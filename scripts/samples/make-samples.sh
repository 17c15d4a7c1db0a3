#!/usr/bin/env bash
# Writes the sample inputs of the Viewer into <out>/Samples: the TIFF hot
# folder "TIFF/Input" holds the bundled page as Ghostscript draws it in CMYK
# (one file of four separations per page): job "Sample", two pages at 72 dpi,
# and job "Fine", its first page at 150 dpi. Each file carries its job name
# and page number in its tags. "TIFF/Output" is the input's output folder.
# Usage: make-samples.sh <page.ps> <out-folder>
set -euo pipefail
page=$1
out=$2
input="$out/Samples/TIFF/Input"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gs=(gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiff32nc -sCompression=lzw)
"${gs[@]}" -r72 -sOutputFile="$work/Sample_p%d.tif" "$page" >/dev/null
"${gs[@]}" -r150 -dLastPage=1 -sOutputFile="$work/Fine_p%d.tif" "$page" >/dev/null
# Ghostscript numbers each file's page from 0 as TIFF does (PageNumber 297);
# the job name goes into DocumentName.
for file in "$work"/*.tif; do
  name=$(basename "$file" .tif)
  tiffset -s 269 "${name%_p*}" "$file"
  tiffset -s 297 "$((${name##*_p} - 1))" 0 "$file"
done
rm -rf "$input"
mkdir -p "$input" "$out/Samples/TIFF/Output"
mv "$work"/*.tif "$input"/
