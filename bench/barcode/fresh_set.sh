#!/usr/bin/env bash
# A fresh set of random symbols for barcode-read: seeded random data over
# every symbology that zint writes and the reader reads, at 1, 2 and 3 pixels
# a module, as zint draws them with their quiet zones and with 10 pixels of
# paper around ("margin"), and as zint draws them by default (no quiet zone
# for most) with the same paper around ("bare"). The symbols and the rules
# for a right reading are those of the random symbols test
# (tests/barcode/random_symbols.sh), with more symbols and symbologies; the
# lines that are not the payload are printed as WRONG, then a table of read
# right / unread / wrong per symbology and condition.
#
# usage: fresh_set.sh <barcode-read> [seed] [symbols per symbology] [work folder]
# (the seed defaults to today's date, so each day's set is new)
set -uo pipefail
tool=${1:?barcode-read}
here=$(cd "$(dirname "$0")" && pwd)
RANDOM_SYMBOLS_SEED=${2:-$(date +%Y%m%d)} \
RANDOM_SYMBOLS_ROUNDS=${3:-20} \
RANDOM_SYMBOLS_SCALES="1 2 3" \
RANDOM_SYMBOLS_CONDITIONS="margin bare" \
RANDOM_SYMBOLS_MARGIN=10 \
RANDOM_SYMBOLS_MORE=1 \
  exec bash "$here/../../tests/barcode/random_symbols.sh" "$tool" --tally ${4:+"$4"}
