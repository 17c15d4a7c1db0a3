#!/usr/bin/env bash
# Random symbols of every symbology the reader supports, written by zint with
# their quiet zones at 2 and 31 pixels per module and read by barcode-read
# plain, turned by 180 degrees, with the quiet zone cut to one module,
# thresholded to 1 bit and inverted. The payloads come from a fixed seed.
#
# A line of barcode-read whose text is not the payload (as that kind shows
# it) is a wrong read and fails the test; a line marked "check-failed" is no
# read. The read counts per symbology and condition may not fall below those
# of random_symbols_counts.txt; with --update that file is written afresh
# (review the difference before keeping it). With --tally the counts are not
# compared: a table of read right / unread / wrong per symbology and
# condition is printed (bench/barcode/fresh_set.sh).
#
# Other sets than the test's (all have defaults):
#   RANDOM_SYMBOLS_SEED        the payloads' seed
#   RANDOM_SYMBOLS_ROUNDS      symbols per symbology (5)
#   RANDOM_SYMBOLS_SCALES      pixels per module ("2 31")
#   RANDOM_SYMBOLS_CONDITIONS  of plain turned cut 1-bit inverted, and
#                              margin (zint's quiet zones and paper around)
#                              and bare (zint without quiet zones, paper
#                              around)
#   RANDOM_SYMBOLS_MARGIN      the paper around, in pixels (10)
#   RANDOM_SYMBOLS_MORE=1      also ITF-16, Code 128 of digits and with
#                              control characters, and GS1 DataMatrix
#
# usage: random_symbols.sh <barcode-read> [--update | --tally] [work folder]
set -uo pipefail
export LC_ALL=C
tool=${1:?barcode-read}
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
counts=$here/random_symbols_counts.txt
work=${3:-$(mktemp -d)}
[ -z "${3:-}" ] && trap 'rm -rf "$work"' EXIT
mkdir -p "$work"

# A linear congruential generator, so that every shell draws the same
# payloads.
seed=${RANDOM_SYMBOLS_SEED:-20261213}
rounds=${RANDOM_SYMBOLS_ROUNDS:-5}
read -r -a scales <<<"${RANDOM_SYMBOLS_SCALES:-2 31}"
read -r -a conditions <<<"${RANDOM_SYMBOLS_CONDITIONS:-plain turned cut 1-bit inverted}"
margin=${RANDOM_SYMBOLS_MARGIN:-10}
more=${RANDOM_SYMBOLS_MORE:-0}
draw() { # draw <n>: a number from 0 to n - 1 in $r
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  r=$(((seed / 65536) % $1))
}
pick() { # pick <alphabet> <length>: $s
  local alphabet=$1 length=$2 i
  s=
  for ((i = 0; i < length; ++i)); do
    draw ${#alphabet}
    s+=${alphabet:r:1}
  done
}

# The helpers below set a variable instead of printing: a command
# substitution starts a process, and the tables below call them thousands
# of times.

# Modulo 10 check digit with weight 3 on the last digit and every second
# one before it (EAN, UPC, ITF-14): gs1check <digits> sets $digit.
gs1check() {
  local d=$1 sum=0 i w=3
  for ((i = ${#d} - 1; i >= 0; --i)); do
    sum=$((sum + w * ${d:i:1}))
    w=$((4 - w))
  done
  digit=$(((10 - sum % 10) % 10))
}

# The character of a code (ASCII): character_of <code> sets $character.
character_of() {
  local hex
  printf -v hex %02x "$1"
  printf -v character "\\x$hex"
}

# The Code 39 characters and their values.
c39=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.\ \$/+%

# The full ASCII form of a printable text in Code 39 characters: c39full
# <text> sets $full.
c39full() {
  local text=$1 i c code
  full=""
  for ((i = 0; i < ${#text}; ++i)); do
    c=${text:i:1}
    printf -v code %d "'$c"
    case $c in
      [A-Z0-9] | " " | - | .) full+=$c ;;
      [a-z]) character_of $((code - 32)) && full+="+$character" ;;
      /) full+=/O ;;
      :) full+=/Z ;;
      @) full+=%V ;;
      \`) full+=%W ;;
      *)
        if ((code >= 33 && code <= 44)); then
          character_of $((code - 33 + 65)) && full+="/$character"
        elif ((code >= 59 && code <= 63)); then
          character_of $((code - 59 + 70)) && full+="%$character"
        elif ((code >= 91 && code <= 95)); then
          character_of $((code - 91 + 75)) && full+="%$character"
        elif ((code >= 123 && code <= 126)); then
          character_of $((code - 123 + 80)) && full+="%$character"
        fi ;;
    esac
  done
}

# Our text as barcode-read prints it: bytes outside printable ASCII, the
# backslash and the space as \xNN; and ";", which parts the right lines
# below, as \x3B (barcode-read's ";" is read so). escape <text> sets
# $escaped.
escape() {
  local text=$1 i c code
  escaped=""
  for ((i = 0; i < ${#text}; ++i)); do
    c=${text:i:1}
    printf -v code %d "'$c"
    code=$((code & 255))
    if ((code > 32 && code < 127 && code != 92 && code != 59)); then
      escaped+=$c
    else
      printf -v c '\\x%02X' $code
      escaped+=$c
    fi
  done
  escaped=${escaped:--}
}

# Each symbol: a label, the zint options, and the lines that are right
# ("<kind> <text>", escaped as barcode-read prints them; the first one is
# the reading counted). A "*" at the end of a text also takes the text
# with its last character taken off as a recognised check character.
symbols=()
add() { symbols+=("$1|$2|$3"); }

alnum=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
for ((k = 0; k < rounds; ++k)); do
  pick 0123456789 12
  gs1check "$s"
  d=$s$digit
  right="EAN-13 $d"
  [ "${d:0:1}" = 0 ] && right+=";UPCA ${d:1}"
  # Japanese article numbers and book numbers by their prefixes.
  case $d in 45* | 49*) right+=";JAN $d" ;; 978*) right+=";ISBN $d" ;; esac
  add EAN-13 "-b EANX -d $s" "$right"
  pick 0123456789 7
  gs1check "$s"
  add EAN-8 "-b EANX -d $s" "EAN-8 $s$digit"
  pick 0123456789 11
  gs1check "$s"
  d=$s$digit
  add UPC-A "-b UPCA -d $s" "UPCA $d;EAN-13 0$d"
  pick 0123456789 9
  gs1check "978$s"
  d=978$s$digit
  add ISBN "-b EANX -d ${d:0:12}" "ISBN $d;EAN-13 $d"
  # UPC-E: six digits that have a UPC-E form; the UPC-A form of 0 and those
  # six digits gives the check digit.
  pick 0123456789 6
  until zint -b UPCE -d "0$s" --dump >/dev/null 2>&1; do pick 0123456789 6; done
  case ${s:5:1} in
    [012]) a="0${s:0:2}${s:5:1}0000${s:2:3}" ;;
    3) a="0${s:0:3}00000${s:3:2}" ;;
    4) a="0${s:0:4}00000${s:4:1}" ;;
    *) a="0${s:0:5}0000${s:5:1}" ;;
  esac
  gs1check "$a"
  add UPC-E "-b UPCE -d 0$s" "UPC-E 0$s$digit"
  pick 0123456789 13
  gs1check "$s"
  add ITF-14 "-b ITF14 -d $s" "ITF-14 $s$digit;Interleaved_2_of_5 $s"
  draw 4
  pick 0123456789 $((6 + 2 * r))
  add "Interleaved 2 of 5" "-b C25INTER -d $s" "Interleaved_2_of_5 $s*"
  draw 6
  pick 0123456789 $((3 + r))
  add "Standard 2 of 5" "-b C25IND -d $s" "Standard_2_of_5 $s*"
  draw 12
  pick "${alnum}abcdefghijklmnopqrstuvwxyz-.:/" $((3 + r))
  add "Code 128" "-b CODE128 -d $s" "Code_128 $s"
  draw 8
  pick $alnum $((2 + r))
  add GS1-128 "-b GS1_128 -d [10]$s" "GS1 (Batch\\x20Number)$s;Code_128 10$s"
  draw 8
  pick "$c39" $((3 + r))
  s=${s// /-}
  # Data that start with "+" and end in their modulo 43 character are HIBC
  # data; six characters of the base 32 alphabet whose value ends in its
  # check digit are a Code 32, "-" and digits whose last one checks a PZN.
  add "Code 39" "-b CODE39 -d $s" \
    "Code_3_of_9 $s*;Code_3_of_9_Full_ASCII @;HIBC_(Primary) @;HIBC_(Secondary) @;HIBC @;Code_32_(Paraf_Italy) @;PZN @"
  draw 8
  pick "ABCdefgh!{}()[]@;:?~ .0123" $((3 + r))
  c39full "$s"
  escape "$full"
  plain=$escaped
  escape "$s"
  add "Code 39 full ASCII" "-b EXCODE39 -d '$s'" \
    "Code_3_of_9_Full_ASCII $escaped*;Code_3_of_9 $plain*"
  # Code 32: eight digits, their check digit, the nine as base 32.
  pick 0123456789 8
  sum=0
  for ((i = 0; i < 8; ++i)); do
    v=${s:i:1}
    ((i % 2)) && v=$((2 * v)) && ((v >= 10)) && v=$((v - 9))
    sum=$((sum + v))
  done
  n=$((10#$s$((sum % 10))))
  b32=
  for ((i = 0; i < 6; ++i)); do
    alphabet=0123456789BCDFGHJKLMNPQRSTUVWXYZ
    b32=${alphabet:n % 32:1}$b32
    n=$((n / 32))
  done
  add "Code 32" "-b CODE32 -d $s" "Code_32_(Paraf_Italy) A$s;Code_3_of_9 $b32*"
  # PZN: seven digits whose modulo 11 check digit is not 10.
  while :; do
    pick 0123456789 7
    sum=0
    for ((i = 0; i < 7; ++i)); do sum=$((sum + (i + 1) * ${s:i:1})); done
    [ $((sum % 11)) -ne 10 ] && break
  done
  add PZN "-b PZN -d $s" "PZN PZN-$s;Code_3_of_9 -$s$((sum % 11))*"
  draw 6
  pick 0123456789 $((2 + r))
  add MSI "-b MSI_PLESSEY --vers=1 -d $s" "MSI $s*"
  draw 6
  pick "0123456789-\$:/.+" $((1 + r))
  draw 4
  start=${alnum:10 + r:1}
  draw 4
  add Codabar "-b CODABAR -d $start$s${alnum:10 + r:1}" "Codabar $start$s${alnum:10 + r:1}"
  draw 131068
  add Pharmacode "-b PHARMA -d $((r + 3))" "Laetus_Pharmacode $((r + 3))"
  draw 26
  letter=${alnum:10 + r:1}
  pick $alnum 3
  lic=$letter$s
  draw 6
  pick $alnum $((1 + r))
  product=$s
  draw 10
  hibc=$lic$product$r
  fields="(Labeler\\x20ID\\x20Code)$lic(Product/Catalog\\x20Number)$product(Unit\\x20of\\x20Measure)$r"
  add "HIBC 39" "-b HIBC_39 -d $hibc" "HIBC_(Primary) $fields;Code_3_of_9 +$hibc*"
  sum=41
  for ((i = 0; i < ${#hibc}; ++i)); do
    p=${c39%%"${hibc:i:1}"*}
    sum=$((sum + ${#p}))
  done
  escape "${c39:sum % 43:1}"
  add "HIBC 128" "-b HIBC_128 -d $hibc" "HIBC_(Primary) $fields;Code_128 +$hibc$escaped"
  draw 20
  pick "${alnum}abcdefghijklmnopqrstuvwxyz-.:/" $((1 + r))
  add DataMatrix "-b DATAMATRIX -d $s" "DataMatrix $s"
done
# More symbologies, drawn after the test's set so that its payloads stay.
for ((k = 0; more && k < rounds; ++k)); do
  # ITF-16: fifteen digits and zint's check digit.
  pick 0123456789 15
  gs1check "$s"
  add ITF-16 "-b C25INTER --vers=1 -d $s" "ITF-16 $s$digit;Interleaved_2_of_5 $s$digit*"
  # Code 128 of digits (code set C): no GS1 data without FNC1.
  draw 15
  pick 0123456789 $((2 + r))
  add "Code 128 digits" "-b CODE128 -d $s" "Code_128 $s"
  # Code 128 with a control character (code set A for it), given to zint
  # escaped.
  draw 6
  pick "0123456789${alnum:10}" $((2 + r))
  draw 31
  printf -v hex '%02X' $((r + 1))
  printf -v control "\\x$hex"
  escape "${s:0:2}$control${s:2}"
  add "Code 128 A" "-b CODE128 --esc -d ${s:0:2}\\x$hex${s:2}" "Code_128 $escaped"
  # GS1 DataMatrix: a trade item number and a batch.
  pick 0123456789 13
  gs1check "$s"
  gtin=$s$digit
  draw 10
  pick "$alnum" $((1 + r))
  add "GS1 DataMatrix" "-b DATAMATRIX --gs1 -d [01]$gtin[10]$s" \
    "GS1 (SSCC-14)$gtin(Batch\\x20Number)$s;DataMatrix 01${gtin}10$s"
done

# Images: one per symbol, scale and condition. zint writes the plain, the
# turned and the inverted image itself (the same pixels as netpbm's turn and
# inversion of the plain one) and a 1-bit BMP, which netpbm makes the 1-bit
# image (PBM) and, with the quiet zone cut to one module, the grey one
# (PGM). Symbols of the same zint options are written by one zint run per
# scale and image (a batch, one payload a line, files numbered by line from
# 1), their cut images by one netpbm pipeline over a stream of all of them
# (numbered from 0): each process started costs more than the work it does
# on an image. The batches run a few at a time.
declare -A batch_of line_of batch_lines batch_payloads
batches=()
for index in "${!symbols[@]}"; do
  IFS='|' read -r label options right <<<"${symbols[$index]}"
  # The options end with "-d <payload>", taken as written (a payload may hold
  # "$" and spaces; one in single quotes loses them).
  key=" ${options%% -d *}"
  payload=${options#* -d }
  [[ $payload = \'*\' ]] && payload=${payload:1:${#payload}-2}
  [[ $options != *DATAMATRIX* ]] && key+=" --height 15"
  [ -z "${batch_lines[$key]+set}" ] && batches+=("$key")
  batch_payloads[$key]+=$payload$'\n'
  line_of[$index]=${batch_lines[$key]:-0}
  batch_lines[$key]=$((line_of[$index] + 1))
  for ((number = 0; number < ${#batches[@]}; ++number)); do
    [ "${batches[number]}" = "$key" ] && batch_of[$index]=$number
  done
done
image_name() { # image_name <index> <ppm> <condition>: $image
  local stem=$work/${batch_of[$1]}-$2 line
  printf -v line %03d $((line_of[$1] + 1))
  case $3 in
    cut) printf -v image '%s-%03d-cut.pgm' "$stem" "${line_of[$1]}" ;;
    margin | bare) image=$stem-$line-$3.pnm ;;
    1-bit) image=$stem-$line-1-bit.pbm ;;
    *) image=$stem-$line-$3.png ;;
  esac
}
wants() { [[ " ${conditions[*]} " = *" $1 "* ]]; }
write_batch() { # write_batch <number> <ppm> <zint options>
  local stem=$work/$1-$2 ppm=$2 scale=$(($2 / 2)) bmp bits=() png out
  [ -e "$stem.done" ] && return
  ((ppm % 2)) && scale+=.5
  local zint="zint --batch -i '$stem.txt' --quietzones --scale $scale $3"
  {
    { ! wants plain && ! wants margin || eval "$zint -o '$stem-~~~-plain.png'"; } &&
      { ! wants turned || eval "$zint --rotate=180 -o '$stem-~~~-turned.png'"; } &&
      { ! wants inverted || eval "$zint --reverse -o '$stem-~~~-inverted.png'"; } &&
      { ! wants bare || eval "${zint/--quietzones/} -o '$stem-~~~-bare.png'"; } &&
      { ! wants 1-bit && ! wants cut || eval "$zint -o '$stem-~~~.bmp'"; }
  } >"$stem.zint" 2>&1
  # Paper around zint's image, with its quiet zones (margin) or without
  # (bare).
  for png in "$stem"-???-plain.png "$stem"-???-bare.png; do
    [ -e "$png" ] || continue
    out=${png%-*}-bare.pnm
    if [[ $png = *-plain.png ]]; then
      wants margin || continue
      out=${png%-*}-margin.pnm
    fi
    pngtopnm "$png" 2>/dev/null |
      pnmpad -white -left "$margin" -right "$margin" -top "$margin" -bottom "$margin" \
        >"$out" 2>/dev/null
  done
  if wants 1-bit || wants cut; then
    for bmp in "$stem"-???.bmp; do
      [ -e "$bmp" ] || return
      bmptopnm "$bmp" 2>/dev/null >"${bmp%.bmp}-1-bit.pbm"
      bits+=("${bmp%.bmp}-1-bit.pbm")
    done
    cat "${bits[@]}" | pnmcrop -white -margin="$ppm" 2>/dev/null | ppmtopgm |
      pamsplit -padname=3 - "$stem-%d-cut.pgm" 2>/dev/null
    rm -f "$stem"-???.bmp
  fi
  : >"$stem.done"
}
parallel=$(nproc 2>/dev/null || echo 2)
((parallel > 4)) && parallel=4
running=0
for ((number = 0; number < ${#batches[@]}; ++number)); do
  key=${batches[number]}
  for ppm in "${scales[@]}"; do
    printf '%s' "${batch_payloads[$key]}" >"$work/$number-$ppm.txt"
    if ((running >= parallel)); then
      wait -n
      ((--running))
    fi
    write_batch "$number" "$ppm" "$key" &
    ((++running))
  done
done
wait
images=()
for index in "${!symbols[@]}"; do
  for ppm in "${scales[@]}"; do
    for condition in "${conditions[@]}"; do
      image_name "$index" "$ppm" "$condition"
      if [ ! -s "$image" ]; then
        echo "zint refused: ${symbols[$index]}"
        cat "$work/${batch_of[$index]}-$ppm.zint"
        exit 2
      fi
      images+=("$image")
    done
  done
done

# One run of barcode-read over every image.
"$tool" "${images[@]}" >"$work/read.txt" 2>"$work/errors.txt"

# Its lines by image ("<path>: <line>"), read once.
declare -A results
while IFS= read -r result; do
  results[${result%%: *}]+=${result#*: }$'\n'
done <"$work/read.txt"

# The word after the first word <word> of a line: field_after <word> <line>
# sets $after ("" when there is none).
field_after() {
  local -a words
  local i
  read -r -a words <<<"$2"
  after=""
  for ((i = 0; i + 1 < ${#words[@]}; ++i)); do
    if [ "${words[i]}" = "$1" ]; then
      after=${words[i + 1]}
      return
    fi
  done
}

declare -A read wrong images_of alternatives
failures=0
for index in "${!symbols[@]}"; do
  IFS='|' read -r label options right <<<"${symbols[$index]}"
  IFS=';' read -r -a lines <<<"$right"
  for ppm in "${scales[@]}"; do
    for condition in "${conditions[@]}"; do
      image_name "$index" "$ppm" "$condition"
      key="$label|${ppm}px $condition"
      images_of[$key]=$((${images_of[$key]:-0} + 1))
      got=${results[$image]-}
      counted=0
      while read -r kind text rest; do
        [ -z "$kind" ] && continue
        case " $rest " in *" check-failed "*) continue ;; esac
        text=${text//;/\\x3B}
        ok=0
        other=0
        for line in "${lines[@]}"; do
          want_kind=${line%% *}
          want=${line#* }
          [ "$kind" = "$want_kind" ] || continue
          if [ "$want" = @ ]; then
            ok=1 # a reading of this kind is allowed when the pairs make one
            other=1
          elif [ "$text" = "$want" ]; then
            ok=1
          elif [ "$kind" = Laetus_Pharmacode ] && [ "$condition" = turned ] &&
               [[ " $rest " = *" reversed $want "* ]]; then
            ok=1
          elif [ "${want: -1}" = "*" ]; then
            # The last character may be read as a check character.
            field_after check "$rest"
            c=$after
            [ "$text" = "${want%?}" ] && ok=1
            if [ "${c%%/*}" != - ] && [ "${c%%/*}" = "${c##*/}" ]; then
              case $kind in
                Code_3_of_9*) last=${c39:${c%%/*}:1} ;;
                *) last=${c%%/*} ;;
              esac
              escape "$last"
              [[ "${want%?}" = "$text$escaped" ]] && ok=1
              # MSI: a second check digit before the first; or zint's check
              # digit taken as the first and the payload's last digit as
              # the second (MSI does not say which digits check).
              field_after check2 "$rest"
              [[ "${want%?}" = "$text${after%%/*}$last" ]] && ok=1
              if [ $ok = 0 ] && [ "$kind" = MSI ] && [ "${after%%/*}" != - ] &&
                 [[ "${want%?}" = "$text${after%%/*}" ]]; then
                ok=1
                other=1
              fi
            fi
          fi
          [ $ok = 1 ] && [ "$line" = "${lines[0]}" ] && counted=1
          [ $ok = 1 ] && break
        done
        ((other)) && alternatives[$key]=$((${alternatives[$key]:-0} + 1))
        if [ $ok = 0 ]; then
          echo "WRONG $label ${ppm}px $condition ($options): $kind $text $rest; right: $right"
          wrong[$key]=$((${wrong[$key]:-0} + 1))
          failures=$((failures + 1))
        fi
      done <<<"$got"
      read[$key]=$((${read[$key]:-0} + counted))
    done
  done
done

# With --tally: read right / unread / wrong (lines) per symbology, scale and
# condition, and the sums.
if [ "$update" = --tally ]; then
  printf '%-20s' symbology
  for ppm in "${scales[@]}"; do for condition in "${conditions[@]}"; do
    printf ' %14s' "$ppm:$condition"; done; done
  echo
  seen=""
  right_all=0 unread_all=0 wrong_all=0 other_all=0
  for index in "${!symbols[@]}"; do
    label=${symbols[$index]%%|*}
    case "|$seen|" in *"|$label|"*) continue ;; esac
    seen+="|$label"
    printf '%-20s' "${label// /_}"
    for ppm in "${scales[@]}"; do for condition in "${conditions[@]}"; do
      key="$label|${ppm}px $condition"
      r=${read[$key]:-0} w=${wrong[$key]:-0} u=$((${images_of[$key]:-0} - ${read[$key]:-0}))
      right_all=$((right_all + r)) unread_all=$((unread_all + u)) wrong_all=$((wrong_all + w))
      other_all=$((other_all + ${alternatives[$key]:-0}))
      printf ' %14s' "$r/$u/$w"; done; done
    echo
  done
  echo "read right / unread / wrong lines: $right_all / $unread_all / $wrong_all"
  echo "other readings of another symbology or check digits that the data allow: $other_all"
  [ "$failures" -eq 0 ]
  exit
fi

# The table of read counts.
table=$work/counts.txt
{
  printf '%-20s' symbology
  for ppm in "${scales[@]}"; do for condition in "${conditions[@]}"; do
    printf ' %s' "$ppm:$condition"; done; done
  echo
  seen=""
  for index in "${!symbols[@]}"; do
    label=${symbols[$index]%%|*}
    case "|$seen|" in *"|$label|"*) continue ;; esac
    seen+="|$label"
    printf '%-20s' "${label// /_}"
    for ppm in "${scales[@]}"; do for condition in "${conditions[@]}"; do
      printf ' %s' "${read[$label|${ppm}px $condition]:-0}"; done; done
    echo
  done
} >"$table"
cat "$table"

if [ "$update" = --update ]; then
  cp "$table" "$counts"
  echo "wrote $counts"
elif [ -f "$counts" ]; then
  # Every count at least the recorded one.
  if ! awk 'NR == FNR { for (i = 2; i <= NF; ++i) want[$1, i] = $i; next }
            FNR > 1 { for (i = 2; i <= NF; ++i) if ($i < want[$1, i]) {
                        print "fewer reads than recorded: " $1 " column " i - 1; bad = 1 } }
            END { exit bad }' "$counts" "$table"; then
    failures=$((failures + 1))
  fi
fi
echo "$failures failures"
[ "$failures" -eq 0 ]
