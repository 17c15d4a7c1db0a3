#!/usr/bin/env bash
# The Viewer on a real X server, driven over its remote control as the job
# client drives it, given page files whose headers lie (one of each format,
# written by hostile-pages): each is shown through a client input of its
# kind. Every command of the session is answered at once, VIEW with an error
# code; every page has its reader's message logged with its name and shown
# in a box that the operator closes; the Viewer stays alive and its peak
# resident size stays within 96 MiB of its size when idle.
set -u
viewer=$1
remote=$2
pages=$3
needed=(Xvfb xdotool)
source "$(dirname "$0")/xvfb-session.sh"
# The sanitiser's quarantine of freed blocks would count as the Viewer's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=8"

jobs="$home/Pages"
mkdir -p "$jobs"
"$pages" "$jobs" >"$home/pages.txt" || fail "hostile-pages wrote nothing"
# The PDI input knows its pages by their separation's extension.
sed -i 's/^short\.pdi\t/short.blk\t/' "$home/pages.txt"
mv "$jobs/short.pdi" "$jobs/short.blk"
# Pages written a moment ago that do not read are taken to be still being
# written: these were written long ago.
touch -d '1 minute ago' "$jobs"/*
folder="Root:$(echo "${jobs#/}" | tr / :):"

"$viewer" 2>"$home/viewer.log" &
pid=$!
"$remote" --wait-alive 60 >/dev/null || fail "the Viewer never answered ALIV"
[[ $("$remote" VERS) == "VERS 0" && $("$remote" SCRT) == "SCRT 0" ]] || fail "no handshake"

# Resident sizes of the Viewer in KiB ("VmRSS", "VmHWM").
status_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
# Whether the Viewer is idle: UNIT with every unit kept answers 0 only then
# (8 while a message box waits for the operator).
idle() { [[ $("$remote" UNIT 0 0 0 0) == "UNIT 0" ]]; }
wait_for 60 idle || fail "the Viewer stayed busy after start-up"
# The Viewer's own windows; any other visible window is a message box.
own=" $(xdotool search --onlyvisible --name . 2>/dev/null | xargs) "
# The operator closes every message box until the Viewer is idle again.
close_boxes() {
  local end=$((SECONDS + 60)) window
  until idle; do
    ((SECONDS < end)) || return 1
    for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      [[ $own == *" $window "* ]] || xdotool windowfocus "$window" key Return 2>/dev/null
    done
    sleep 0.2
  done
}
idle_kib=$(status_kib VmRSS)
# From here the peak counts from the present size.
echo 5 >"/proc/$pid/clear_refs"

while IFS=$'\t' read -r name message; do
  case $name in
  *.pgb) kind=PGB pattern= ;;
  *.len) kind=LEN pattern=%j.len ;;
  *.blk) kind=PDI pattern=%j.blk ;;
  *.tif) kind=TIFF pattern=%j.tif ;;
  *.ras) kind=RAS pattern= ;;
  *) fail "no input kind for $name" ;;
  esac
  session="CREA kinds=$kind temporary=1 folder=$folder${pattern:+ pattern=$pattern}
INIT
ADD1 $name 1
CMMT
VIEW"
  got=$(echo "$session" | timeout 60 "$remote" - | xargs)
  echo "$name: $got"
  [[ $got == "CREA 0 INIT 0 ADD1 0 CMMT 0 VIEW "[1-9]* ]] || fail "$name: answers $got"
  # A page brings its reader's message naming it, logged and shown from idle
  # time: at CMMT, where each page is opened as far as its band table, or
  # at VIEW.
  grep -E "(CMMT|VIEW): message deferred: .*:$name\$" "$home/viewer.log" |
    grep -qF "message deferred: $message" || fail "$name: \"$message\" not logged"
  close_boxes || fail "$name: the Viewer stayed busy"
  [[ $("$remote" DELT) == "DELT 0" ]] || fail "$name: the client input stayed"
  [[ $("$remote" ALIV) == "ALIV 0" ]] || fail "$name: the Viewer stopped answering"
done <"$home/pages.txt"

peak_kib=$(status_kib VmHWM)
above=$(((peak_kib - idle_kib) / 1024))
echo "idle $((idle_kib / 1024)) MiB, peak $((peak_kib / 1024)) MiB: $above MiB above idle"
((above <= 96)) || fail "the Viewer grew by $above MiB"

[[ $("$remote" quit) == "quit 0" ]] || fail "quit not answered"
wait "$pid"
status=$?
pid=
[[ $status == 0 ]] || fail "exit status $status after quit"
echo "hostile pages: every page refused, every command answered"
