#!/usr/bin/env bash
# The commands in tools/ against hostile arguments: -h answers the usage on
# standard output with status 0 and touches nothing; a missing, unreadable
# or folder input, a pipe, a link to a device and a garbage input fail at
# once with the path named and, but for the garbage, what is wrong with it; output to a full device fails with
# the path named and leaves the device a device; a file system that refuses
# a write leaves an existing output as it was and no temporary file beside
# it, and one left by a killed run is removed by the next; a page past 2^31
# pixels is refused.
set -uo pipefail
[ $# -eq 10 ] || { echo "usage: $0 <the ten tools>"; exit 2; }
declare -A tool
for path in "$@"; do tool[$(basename "$path")]=$path; done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The checks read files with builtins: under the sanitisers every process
# start costs, and the tools' starts are what this table is about.
shopt -s nullglob dotglob
text() { # text <file>: as "$(cat <file>)" would give it, in $REPLY
  REPLY=
  [ -e "$1" ] && IFS= read -r -d '' REPLY <"$1"
  while [[ "$REPLY" == *$'\n' ]]; do REPLY=${REPLY%$'\n'}; done
}
said() { # said <ERE> <text>: a line of the text matches, case ignored (grep -qiE)
  local line
  while IFS= read -r line; do
    [[ "${line,,}" =~ $1 ]] && return 0
  done <<<"$2"
  return 1
}

# -h: usage on standard output, status 0, nothing made in the working folder.
mkdir help && cd help || exit 2
for name in "${!tool[@]}"; do
  timeout 10 "${tool[$name]}" -h >"$dir/out" 2>"$dir/err"
  status=$?
  [ $status -eq 0 ] || fail "$name -h: status $status"
  text "$dir/out"
  [[ "$REPLY" == *usage* ]] || fail "$name -h: no usage on standard output"
  [ -s "$dir/err" ] && fail "$name -h: wrote to standard error: $(<"$dir/err")"
  made=(*)
  [ ${#made[@]} -eq 0 ] || fail "$name -h: made ${made[*]}"
done
cd "$dir" || exit 2

# Inputs.
pbmmake -black 48 20 >good.pbm
"${tool[pgb-make]}" -o good.pgb good.pbm || fail "pgb-make of a good raster"
printf 'garbage, not an image\n' >garbage
mkdir folder
printf 'secret' >unreadable && chmod 000 unreadable
# Special files named like inputs: a pipe without a writer (opening it to
# read waited forever) and a link to an endless device.
mkfifo fifo
ln -s /dev/zero zero
inputs=(missing folder garbage fifo zero unreadable)
# Root reads any file whatever its permission bits: as root, the commands
# given the unreadable input run as an unprivileged user.
as_other=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    as_other=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chmod 0777 "$dir"
  else
    inputs=(missing folder garbage fifo zero)
    echo "unreadable input: skipped as root without setpriv"
  fi
fi

# name | arguments, IN the input and OUT an existing output that must stay
rows=(
  "pgb-make|-o OUT IN"
  "render-page|-o OUT IN"
  "roam-view|-o OUT IN"
  "screen-ruling|IN"
  "barcode-read|IN"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name arguments <<<"$row"
  for input in "${inputs[@]}"; do
    printf 'old output' >out.keep
    args=${arguments//IN/$dir/$input}
    runner=()
    [ "$input" = unreadable ] && runner=("${as_other[@]}")
    # shellcheck disable=SC2086
    timeout 20 "${runner[@]}" "${tool[$name]}" ${args//OUT/out.keep} >/dev/null 2>err
    status=$?
    [ $status -ne 0 ] && [ $status -lt 124 ] || fail "$name with a $input input: status $status"
    text err
    message=$REPLY
    [[ "$message" == *"$input"* ]] || fail "$name with a $input input: no path in \"$message\""
    # The message says what is wrong with the input (its path left out).
    case $input in
    missing) said="no such file|doesn't exist" ;;
    folder) said="folder|directory" ;;
    unreadable) said="permission" ;;
    fifo | zero) said="not a regular file" ;;
    *) said=. ;;
    esac
    said "$said" "${message//"$dir/$input"/}" || fail "$name with a $input input: \"$message\""
    text out.keep
    [ "$REPLY" = "old output" ] || fail "$name with a $input input changed the output"
  done
done

# Garbage arguments.
for row in "barcode-strip|not-hex! out.keep" "barcode-strip|--ppm x 0F out.keep" \
  "barcode-strip|00 out.keep" "viewer-remote|--bogus" "rip-standin|--bogus" \
  "everore-standin|--bogus" "pgb-make|--repeat 0,5 -o out.keep good.pbm" "screen-files|--bogus"; do
  IFS='|' read -r name arguments <<<"$row"
  printf 'old output' >out.keep
  # shellcheck disable=SC2086
  timeout 10 "${tool[$name]}" $arguments >/dev/null 2>err
  status=$?
  [ $status -eq 2 ] || fail "$name $arguments: status $status, expected 2"
  [ -s err ] || fail "$name $arguments: no message"
  text out.keep
  [ "$REPLY" = "old output" ] || fail "$name $arguments changed the output"
done
[ -e ./--bogus ] && fail "screen-files --bogus made a folder"

# A full device: the write fails, the path is named, the device stays one.
rows=(
  "pgb-make|-o /dev/full good.pbm"
  "render-page|-o /dev/full good.pgb"
  "roam-view|-o /dev/full good.pgb"
  "barcode-strip|A353AF7A /dev/full"
  "screen-files|/dev/full"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name arguments <<<"$row"
  # shellcheck disable=SC2086
  timeout 20 "${tool[$name]}" $arguments >/dev/null 2>err
  status=$?
  [ $status -ne 0 ] && [ $status -lt 124 ] || fail "$name $arguments: status $status"
  text err
  [[ "$REPLY" == */dev/full* ]] || fail "$name $arguments: no path in \"$REPLY\""
  [ -c /dev/full ] || { fail "$name $arguments replaced /dev/full"; break; }
done

# A file system that refuses the write past 64 KiB (a file size limit):
# an existing output stays as it was and no temporary file is left.
pgmmake 0.5 700 400 >big.pgm
"${tool[pgb-make]}" -o big.pgb big.pgm || fail "pgb-make of a 700 x 400 raster"
mkdir limited
# name | output | arguments
rows=(
  "pgb-make|limited/out.pgb|--raw -o limited/out.pgb big.pgm"
  "render-page|limited/out.pam|-o limited/out.pam big.pgb"
  "barcode-strip|limited/out.pgm|--ppm 40 --rows 100 A353AF7A259A limited/out.pgm"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name output arguments <<<"$row"
  left=(limited/*)
  [ ${#left[@]} -eq 0 ] || rm -f "${left[@]}"
  printf 'old output' >"$output"
  # shellcheck disable=SC2086
  (
    trap '' XFSZ
    ulimit -f 64
    exec timeout 20 "${tool[$name]}" $arguments
  ) >/dev/null 2>err
  status=$?
  [ $status -ne 0 ] && [ $status -lt 124 ] || fail "$name past a size limit: status $status"
  text err
  [[ "$REPLY" == *"$output"* ]] || fail "$name past a size limit: no path in \"$REPLY\""
  text "$output"
  [ "$REPLY" = "old output" ] || fail "$name past a size limit changed $output"
  left=(limited/*)
  [ ${#left[@]} -eq 1 ] || fail "$name past a size limit left ${left[*]}"
done

# A hidden temporary file of the same output left by a run that was killed
# is removed by the next run that writes that output.
for row in "pgb-make|out.pgb|-o out.pgb good.pbm" "render-page|out.pam|-o out.pam good.pgb"; do
  IFS='|' read -r name output arguments <<<"$row"
  printf 'left behind' >".$output.Ab12Cd"
  touch -d '1 hour ago' ".$output.Ab12Cd"
  # shellcheck disable=SC2086
  timeout 20 "${tool[$name]}" $arguments >/dev/null 2>err || fail "$name $arguments: $(cat err)"
  [ -e ".$output.Ab12Cd" ] && fail "$name left the stale .$output.Ab12Cd"
  [ -s "$output" ] || fail "$name wrote no $output"
done

# A page past 2^31 pixels per separation is refused, its size named.
"${tool[pgb-make]}" --repeat 65536,65537 -o huge.pgb good.pbm 2>err
status=$?
text err
[ $status -eq 1 ] && [[ "$REPLY" == *"65536 x 65537"* ]] || fail "pgb-make of a huge page: status $status, \"$REPLY\""
[ -e huge.pgb ] && fail "pgb-make of a huge page wrote it"
# Asked for, it is made (equal bands stored once); the commands that draw it
# refuse the page at full size and leave their output as it was.
"${tool[pgb-make]}" --large --repeat 65536,65537 -o huge.pgb good.pbm || fail "pgb-make --large"
for name in render-page roam-view; do
  printf 'old output' >out.keep
  timeout 20 "${tool[$name]}" -o out.keep huge.pgb >/dev/null 2>err
  status=$?
  text err
  [ $status -eq 1 ] && [[ "$REPLY" == *"huge.pgb: a page of 65536 x 65537"* ]] ||
    fail "$name of a huge page: status $status, \"$REPLY\""
  text out.keep
  [ "$REPLY" = "old output" ] || fail "$name of a huge page changed the output"
done
# A view wider than the engine's tile window takes several tile requests
# per strip; every tile is written where it belongs.
"${tool[pgb-make]}" --repeat 40000,260 -o wide.pgb good.pbm || fail "pgb-make of a wide page"
timeout 60 "${tool[roam-view]}" -o wide.pam wide.pgb 2>err || fail "roam-view of a wide page: $(cat err)"
{ IFS= read -r magic && IFS= read -r width && IFS= read -r height; } <wide.pam
[ "$magic $width $height" = "P7 WIDTH 40000 HEIGHT 260" ] || fail "roam-view of a wide page: $magic $width $height"
pamfile wide.pam >/dev/null 2>&1 || fail "roam-view of a wide page: not a whole PAM"

# A PNG wider than the image library takes (a million pixels): the output
# is named with the library's reason and an existing one stays.
"${tool[pgb-make]}" --repeat 1000001,2 -o toowide.pgb good.pbm || fail "pgb-make of a page too wide for PNG"
for name in render-page roam-view; do
  printf 'old output' >out.png
  timeout 60 "${tool[$name]}" -o out.png toowide.pgb >/dev/null 2>err
  status=$?
  text err
  [ $status -eq 1 ] && [[ "$REPLY" == *"out.png"*"(Invalid IHDR data)"* ]] ||
    fail "$name of a page too wide for PNG: status $status, \"$REPLY\""
  text out.png
  [ "$REPLY" = "old output" ] || fail "$name of a page too wide for PNG changed the output"
done

# Names as folders hold them. A ':' in a name (a '/' in the Viewer's volume
# path) and a name of 126 bytes are drawn by both; a name of 127 bytes,
# more than a job list keeps, and a path beyond 255 bytes are refused by
# roam-view with the file named and why, and drawn by render-page.
n126=$(printf 'n%.0s' {1..122}).pgb
n127=$(printf 'm%.0s' {1..123}).pgb
deep=$(printf 'd%.0s' {1..60})
deep=$deep/$deep/$deep/$deep/$deep
mkdir -p "$deep"
for name in "a:b.pgb" "$n126" "$n127" "$deep/good.pgb"; do cp good.pgb "$name"; done
for name in "a:b.pgb" "$n126"; do
  for command in roam-view render-page; do
    rm -f named.pam
    timeout 20 "${tool[$command]}" -o named.pam "$name" >/dev/null 2>err ||
      fail "$command of $name: $(<err)"
    [ -s named.pam ] || fail "$command of $name wrote nothing"
  done
done
for row in "$n127|126" "$deep/good.pgb|255"; do
  IFS='|' read -r name limit <<<"$row"
  printf 'old output' >out.keep
  timeout 20 "${tool[roam-view]}" -o out.keep "$name" >/dev/null 2>err
  status=$?
  text err
  [ $status -eq 1 ] && [[ "$REPLY" == *"$name: "*"$limit"* ]] ||
    fail "roam-view of ${name:0:20}...: status $status, \"$REPLY\""
  text out.keep
  [ "$REPLY" = "old output" ] || fail "roam-view of ${name:0:20}... changed the output"
  timeout 20 "${tool[render-page]}" -o named.pam "$name" >/dev/null 2>err ||
    fail "render-page of ${name:0:20}...: $(<err)"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
