#!/usr/bin/env bash
# Read rates of barcode-read against ZXingReader and zbarimg on zint
# symbols of every linear symbology, and the time of barcode-read and
# ZXingReader as whole processes on the same images.
#
# usage: read_rates.sh <folder with barcode-read and barcode-strip> [work folder]
#
# Conditions: strips drawn from zint's module rows at 1.5, 2, 3 and 5 pixels
# per module (each with edges at 0 and 0.35 pixel and bars -20%, 0 and +20%
# of a module: six images), turned by 0.5 and 2 degrees, blurred with sigma
# 0.5 and 1 pixel (3 pixels per module), and zint's EPS rasterised by
# Ghostscript at 600 and 2400 dpi, with and without anti-aliasing. The truth
# is the data given to zint. Each cell counts read / no read / wrong read;
# a reader that prints another text for the symbol has read it wrong (ours
# also when it prints a reading of another symbology, except the GS1 and
# HIBC interpretations of a Code 128 or Code 39 reading).
set -uo pipefail
tools=${1:?folder with barcode-read and barcode-strip}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
read_tool=$tools/barcode-read
strip_tool=$tools/barcode-strip
[ -x "$read_tool" ] && [ -x "$strip_tool" ] || { echo "no tools in $tools" >&2; exit 2; }

# label | zint options | data | our readings (kind text, ";" between) | peers' text
symbols=(
  "Code 39|-b CODE39|ABC-123 ./|Code_3_of_9 ABC-123\x20./|ABC-123 ./"
  "Code 39 check|-b CODE39 --vers=1|CODE39|Code_3_of_9 CODE39|CODE39W"
  "Code 39 full ASCII|-b EXCODE39|Lower case|Code_3_of_9_Full_ASCII Lower\x20case;Code_3_of_9 L+O+W+E+R\x20+C+A+S+E|L+O+W+E+R +C+A+S+E"
  "PZN|-b PZN|1234567|PZN PZN-1234567;Code_3_of_9 -12345678|-12345678"
  "Code 32|-b CODE32|12345678|Code_32_(Paraf_Italy) A12345678;Code_3_of_9 3PRM8N|3PRM8N"
  "Code 128 B|-b CODE128|Code 128 text|Code_128 Code\x20128\x20text|Code 128 text"
  "Code 128 C|-b CODE128|12345678901234|Code_128 12345678901234|12345678901234"
  "Code 128 A|-b CODE128 --esc|\\x01AB\\x02c\\x03|Code_128 \x01AB\x02c\x03|"
  "GS1-128|-b GS1_128|[01]12345678901231|Code_128 0112345678901231|0112345678901231"
  "Interleaved 2 of 5|-b C25INTER --vers=1|1234567|Interleaved_2_of_5 1234567|12345670"
  "ITF-14|-b ITF14|1234567890123|ITF-14 12345678901231;Interleaved_2_of_5 1234567890123|12345678901231"
  "ITF-16|-b C25INTER --vers=1|123456789012345|ITF-16 1234567890123452;Interleaved_2_of_5 123456789012345|1234567890123452"
  "Standard 2 of 5|-b C25IND|12345|Standard_2_of_5 12345|12345"
  "Codabar|-b CODABAR|A0123456789-\$:/.+B|Codabar A0123456789-\$:/.+B|0123456789-\$:/.+"
  "MSI mod 10|-b MSI_PLESSEY --vers=1|1234|MSI 1234|12344"
  "MSI mod 11+10|-b MSI_PLESSEY --vers=4|1234|MSI 1234|1234"
  "Pharmacode|-b PHARMA|123|Laetus_Pharmacode 123|123"
)
conditions=(1.5px 2px 3px 5px rot0.5 rot2 blur0.5 blur1 gs600 gs600aa gs2400 gs2400aa)

# Our text as barcode-read prints it: bytes outside printable ASCII and
# spaces as \xNN.
escape() {
  local hex out=""
  for hex in $(printf '%b' "$1" | od -An -v -tx1); do
    local c=$((16#$hex))
    if [ $c -gt 32 ] && [ $c -lt 127 ] && [ $c -ne 92 ]; then
      out+=$(printf "\\x$hex")
    else
      out+=$(printf '\\x%02X' $c)
    fi
  done
  printf '%s' "$out"
}

make_images() {
  local index=$1 options=$2 data=$3 condition=$4 dir=$work/$1-$4
  mkdir -p "$dir"
  [ -n "$(ls "$dir" 2>/dev/null)" ] && return
  # shellcheck disable=SC2086
  local dump
  dump=$(zint $options -d "$data" --dump | tr '\n' ' ')
  case $condition in
    *px)
      for offset in 0 0.35; do
        for gain in -0.2 0 0.2; do
          "$strip_tool" --ppm "${condition%px}" --offset $offset --gain $gain "$dump" \
            "$dir/o$offset-g$gain.pgm"
        done
      done ;;
    rot*) "$strip_tool" --ppm 3 --offset 0.35 --rotate "${condition#rot}" --rows 60 "$dump" "$dir/s.pgm" ;;
    blur*) "$strip_tool" --ppm 3 --offset 0.35 --blur "${condition#blur}" "$dump" "$dir/s.pgm" ;;
    gs*)
      local dpi=${condition#gs} aa=()
      [ "${dpi%aa}" != "$dpi" ] && aa=(-dGraphicsAlphaBits=4 -dTextAlphaBits=4) && dpi=${dpi%aa}
      # shellcheck disable=SC2086
      zint $options -d "$data" --notext --whitesp=12 --height=20 --scale=0.5 --filetype=EPS \
        -o "$dir/s.eps" >/dev/null 2>&1
      gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pgmraw -r"$dpi" -dEPSCrop "${aa[@]}" \
        -sOutputFile="$dir/s.pgm" "$dir/s.eps"
      rm -f "$dir/s.eps" ;;
  esac
}

# A band of 40 rows from the middle, for ZXingReader (it stops on tall
# linear images).
band() {
  local image=$1 height
  height=$(pamfile "$image" | sed -n 's/.* by \([0-9]*\) .*/\1/p')
  if [ "$height" -gt 40 ]; then
    pamcut -top $((height / 2 - 20)) -height 40 "$image" >"${image%.pgm}.band.pgm" 2>/dev/null
    echo "${image%.pgm}.band.pgm"
  else
    echo "$image"
  fi
}

printf '| symbology | condition | ours | ZXingReader | zbarimg |\n|---|---|---|---|---|\n'
declare -A total
for index in "${!symbols[@]}"; do
  IFS='|' read -r label options data ours peer <<<"${symbols[$index]}"
  ours_lines=$(printf '%s\n' "$ours" | tr ';' '\n' | while read -r kind text; do
    echo "$kind $(escape "$text")"; done)
  first=$(head -1 <<<"$ours_lines")
  for condition in "${conditions[@]}"; do
    make_images "$index" "$options" "$data" "$condition"
    declare -A count=()
    for image in "$work/$index-$condition"/*.pgm; do
      case $image in *.band.pgm) continue ;; esac
      # Ours.
      got=$("$read_tool" "$image" 2>/dev/null | awk '{print $1, $2}' |
            grep -v '^GS1 \|^HIBC' || true)
      wrong=0
      while read -r line; do
        [ -z "$line" ] && continue
        grep -qxF -- "$line" <<<"$ours_lines" || wrong=1
      done <<<"$got"
      if [ $wrong = 1 ]; then count[ours_w]=$((${count[ours_w]:-0} + 1))
      elif grep -qxF -- "$first" <<<"$got"; then count[ours_r]=$((${count[ours_r]:-0} + 1))
      else count[ours_n]=$((${count[ours_n]:-0} + 1)); fi
      # The peers.
      zx=$(ZXingReader -1 "$(band "$image")" 2>/dev/null | sed -n 's/^[^ ]* [^ ]* "\(.*\)"$/\1/p' | head -1)
      zb=$(zbarimg -q --raw "$image" 2>/dev/null | head -1)
      for p in zx zb; do
        text=${!p}
        if [ -z "$text" ]; then count[${p}_n]=$((${count[${p}_n]:-0} + 1))
        elif [ -n "$peer" ] && [ "$text" = "$(printf '%b' "$peer")" ]; then
          count[${p}_r]=$((${count[${p}_r]:-0} + 1))
        elif [ -z "$peer" ] && [ "$text" = "$(printf '%b' "$data")" ]; then
          count[${p}_r]=$((${count[${p}_r]:-0} + 1))
        else count[${p}_w]=$((${count[${p}_w]:-0} + 1)); fi
      done
    done
    cell() { echo "${count[${1}_r]:-0}/${count[${1}_n]:-0}/${count[${1}_w]:-0}"; }
    printf '| %s | %s | %s | %s | %s |\n' "$label" "$condition" "$(cell ours)" "$(cell zx)" "$(cell zb)"
    for p in ours zx zb; do for k in r n w; do
      total[$p$k]=$((${total[$p$k]:-0} + ${count[${p}_$k]:-0})); done; done
    unset count
  done
done
printf '| all | all | %s/%s/%s | %s/%s/%s | %s/%s/%s |\n' \
  "${total[oursr]}" "${total[oursn]}" "${total[oursw]}" "${total[zxr]}" "${total[zxn]}" \
  "${total[zxw]}" "${total[zbr]}" "${total[zbn]}" "${total[zbw]}"

# Whole processes on the same images (the ZXingReader bands included in its
# set, as it needs them).
mapfile -t ours_set < <(find "$work" -name '*.pgm' ! -name '*.band.pgm' | sort)
mapfile -t zx_set < <(for image in "${ours_set[@]}"; do band "$image"; done)
start=$(date +%s.%N); "$read_tool" "${ours_set[@]}" >/dev/null 2>&1; mid=$(date +%s.%N)
ZXingReader -1 "${zx_set[@]}" >/dev/null 2>&1; end=$(date +%s.%N)
awk -v a="$start" -v b="$mid" -v c="$end" -v n="${#ours_set[@]}" 'BEGIN {
  printf "\n%d images: barcode-read %.2f s, ZXingReader %.2f s, ratio %.2f\n", n, b - a, c - b, (b - a) / (c - b) }'
