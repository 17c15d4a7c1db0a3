#!/usr/bin/env bash
# Writes the sample inputs of the Viewer into <out>/Samples: the TIFF hot
# folder "TIFF/Input" holds Ghostscript separations of the bundled page, two
# pages of contone separations at 72 dpi (job "Sample") and the same pages
# as one-bit separations at 150 dpi (job "Halftone"); "TIFF/Output" is the
# input's empty output folder.
# Usage: make-samples.sh <page.ps> <out-folder>
set -euo pipefail
page=$1
out=$2
input="$out/Samples/TIFF/Input"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gs=(gs -q -dBATCH -dNOPAUSE -dSAFER)
(cd "$work" && "${gs[@]}" -sDEVICE=tiffsep -r72 -sOutputFile='Sample_p%d.tif' "$page" &&
  "${gs[@]}" -sDEVICE=tiffsep1 -r150 -sOutputFile='Halftone_p%d.tif' "$page") >/dev/null
# tiffsep also writes a composite of each page: only the separations are
# page files of the input.
rm -f "$work"/Sample_p[0-9].tif "$work"/Sample_p[0-9][0-9].tif
rm -rf "$input"
mkdir -p "$input" "$out/Samples/TIFF/Output"
mv "$work"/*.tif "$input"/
