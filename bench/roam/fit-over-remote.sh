#!/usr/bin/env bash
# The Viewer opening the bench's B1 plate (97,323 x 74,646 pixels, one file
# of 8 channels at 2400 dpi) as the job client asks for it over the remote
# control: a temporary page-buffer input, the client's options (copies
# smaller than the view, the fit view), ADD1, CMMT, VIEW, in a 1920 x 1200
# window on a virtual screen of its own.
#
# From VIEW on, VWST is sent every 0.1 s and the Viewer's diagnostic log
# line for it tells what the view of the shown level is drawn from and how
# many of its rows ("view state: level L (fit F) drawn from SOURCE, rows R
# of T"); a screenshot of the screen is taken every 0.5 s. The script
# prints when the fit picture was on the screen: the time of the first
# screenshot from which on the page shows the plate, never blank paper
# again (the middle of the page, found by its edges on the last
# screenshot, is paper when its mean grey is above 0.99), and the Viewer's
# processor time until then (from /proc); when the log first said the fit
# picture was drawn at all and whole; when every copy was written (the
# Viewer's processor time standing still for 2 s) and its processor time
# until then, and its peak resident size. The run fails (status 1) when a
# screenshot taken a second or more after the log said the fit picture was
# whole shows blank paper, or when no screenshot shows the plate (or the
# page's edges are not found).
#
#   bench/roam/fit-over-remote.sh [BUILD] [OUT] [DISPLAY]
#
# BUILD: an optimised build with the viewer, viewer-remote and pgb-make
# (default build/release); OUT: where the plate, the log and the pictures go
# (default a new folder under /tmp, kept); DISPLAY: the X display number of
# the virtual screen, which must be free (default 73). Needs Ghostscript
# (the plate's halftoned rows), Xvfb, openbox, xdotool, xwd and
# ImageMagick's convert and identify. Run it on fixed cores for figures side by side, for example
# `taskset -c 0-7 bench/roam/fit-over-remote.sh`, and give `uptime` beside.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
out=${2:-$(mktemp -d /tmp/fit-over-remote.XXXXXX)}
display=${3:-73}
rm -rf "$out/shots"
mkdir -p "$out/shots"
out=$(cd "$out" && pwd)
viewer=$build/app/ui/viewer/viewer
remote=$build/tools/viewer-remote/viewer-remote
pgbmake=$build/tools/pgb-make/pgb-make
for tool in "$viewer" "$remote" "$pgbmake"; do
  [[ -x $tool ]] || { echo "missing $tool: build viewer viewer-remote pgb-make" >&2; exit 2; }
done
# The programs of the screen and the pictures, before anything is started:
# without one of them every screenshot failed unseen.
for tool in gs Xvfb openbox xdotool xwd convert identify; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 2; }
done

# The plate: each channel a halftoned tint ramp across the page that
# Ghostscript renders as one band of 256 rows, repeated down the page (its
# equal bands are stored once); the ramps of the channels are shifted.
width=97323
height=74646
plate=$out/Jobs/B1.pgb
mkdir -p "$out/Jobs"
if [[ ! -s $plate ]]; then
  channels=()
  for c in 0 1 2 3 4 5 6 7; do
    cat >"$out/ramp$c.ps" <<END
%!PS
/W $width 2400 div 72 mul def
/N 256 def
0 1 N 1 sub {
  /i exch def
  i N div $c 8 div add dup floor sub setgray
  i W mul N div 0 W N div 1.001 mul 8 rectfill
} for
showpage
END
    gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pbmraw -r2400 -g${width}x256 \
      -sOutputFile="$out/ramp$c.pbm" "$out/ramp$c.ps"
    channels+=("$out/ramp$c.pbm")
  done
  "$pgbmake" --large --band-height 256 --repeat "$width,$height" \
    --names Cyan,Magenta,Yellow,Black,Orange,Green,Violet,Varnish -o "$plate" "${channels[@]}"
  rm -f "$out"/ramp*.pbm
fi

# A Viewer of its own: home, settings, socket and X display.
home=$out/home
rm -rf "$home" "$out/WS"
mkdir -p "$home/runtime" "$out/WS"
chmod 700 "$home/runtime"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime VIEWER_HOME=$home/viewer
export VIEWER_RC_SOCKET=$home/runtime/viewer.sock DISPLAY=:$display
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap "exit 1" INT TERM
Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
"$viewer" 2>"$out/viewer.log" &
viewerPid=$!
pids+=($viewerPid)
"$remote" --wait-alive 60 >/dev/null

# The main window takes the whole screen, 1920 x 1200 (1918 x 1175 inside
# its frame). On a loaded machine the window may take seconds to show, and
# a size given before the window manager has taken it is lost: it is given
# until it holds, and looked at again before VIEW.
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$viewerPid" 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  sleep 0.1
done
fillScreen() {
  local _ WIDTH HEIGHT
  [[ -n ${window:-} ]] || return 1
  for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    ((${WIDTH:-0} >= 1900 && ${HEIGHT:-0} >= 1150)) && return 0
    xdotool windowmove "$window" 0 0 windowsize "$window" 1920 1200 2>/dev/null || true
    sleep 0.2
  done
  return 1
}
fillScreen || echo "the Viewer's window does not fill the screen" >&2
sleep 1

hfs() { echo "Root:$(echo "${1#/}" | tr / :):"; }
session="VERS
SCRT
UNIT 0 0 0 0
CREA kinds=PGB temporary=1 folder=$(hfs "$out/Jobs")
OPTN workspace text $(hfs "$out/WS")
OPTN workspacesize int 20000
OPTN downsample int 2
OPTN defaultview int 2
RSET
INIT
ADD1 B1.pgb 1
CMMT"
echo "$session" | "$remote" - >"$out/session.txt" || {
  echo "the session was refused:" >&2
  cat "$out/session.txt" >&2
  exit 1
}

# Times in milliseconds from bash's clock, processor time in clock ticks
# of /proc (100 a second): the loops below start few processes, and they
# run ahead of the Viewer's copy workers (nice -10 when allowed), so that
# a loaded machine delays the Viewer, not the measuring.
renice -n -10 $$ "${pids[0]}" >/dev/null 2>&1 || true
ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
ticks() { local f; read -ra f <"/proc/$viewerPid/stat"; echo $((f[13] + f[14])); }
sec() { printf '%d.%02d' $(($1 / 1000)) $(($1 % 1000 / 10)); }

fillScreen || echo "the Viewer's window does not fill the screen" >&2
cpu0=$(ticks)
start=$(ms)
"$remote" VIEW >"$out/view.txt"
"$remote" SHOW >/dev/null || true
first="" whole="" wholeCpu="" fitRows=0 still=0 lastCpu=$cpu0 lastTick=0 settled=0 settledCpu=0
# The screenshots, every 0.5 s, each named by the time it was taken: raw
# window dumps (xwd) turned into PNG files at the end.
(
  next=0
  while [[ ! -e $out/shots/.stop ]]; do
    t=$(($(ms) - start))
    if ((t >= next)); then
      xwd -root -silent >"$out/shots/$(sec "$t").xwd" 2>/dev/null || true
      next=$((next + 500))
    else
      sleep 0.02
    fi
  done
) &
shooter=$!
echo "t_s cpu_s vwst_s state" >"$out/states.txt"
while :; do
  t=$(($(ms) - start))
  "$remote" VWST >/dev/null 2>&1 || true
  answered=$(($(ms) - start - t))
  line=$(grep "view state:" "$out/viewer.log" | tail -n 1 || true)
  now=$(ticks)
  c=$(((now - cpu0) * 10))
  echo "$(sec "$t") $(sec "$c") $(sec "$answered") ${line#*view state: }" >>"$out/states.txt"
  if [[ $line =~ level\ ([0-9]+)\ \(fit\ ([0-9]+)\)\ drawn\ from\ (.*),\ rows\ ([0-9]+)\ of\ ([0-9]+) ]]; then
    level=${BASH_REMATCH[1]} fit=${BASH_REMATCH[2]} rows=${BASH_REMATCH[4]} total=${BASH_REMATCH[5]}
    if [[ $level == "$fit" ]]; then fitRows=$total; fi
    if [[ $level == "$fit" && $rows -gt 0 && -z $first ]]; then first=$t; fi
    if [[ $level == "$fit" && $rows == "$total" && $total -gt 0 && -z $whole ]]; then
      whole=$t wholeCpu=$c
    fi
  fi
  # Every copy is written once the Viewer's processor time stands still
  # (less than 0.15 s a second, the VWST steps and the screen's redraws)
  # for 2 s.
  if ((t - lastTick >= 1000)); then
    if ((now - lastCpu < 15)); then
      still=$((still + 1))
    else
      still=0 settled=$t settledCpu=$c
    fi
    lastCpu=$now lastTick=$t
    # A Viewer that does not log its view state (a build before VWST did)
    # is followed by its processor time and its screenshots alone.
    if ((still >= 2)) && [[ -n $whole || -z $line ]]; then break; fi
  fi
  ((t > 600000)) && break
  sleep 0.1
done
touch "$out/shots/.stop"
wait "$shooter" || true
rm -f "$out/shots/.stop"
peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$viewerPid/status")
copies=$(du -sh "$out/WS" "$home/viewer/WorkSpace" 2>/dev/null | awk '{ printf "%s %s  ", $1, $2 }')
# The copies go with the temporary input when the Viewer quits: they are
# kept in OUT/copies, for comparing the copies of two builds with cmp.
rm -rf "$out/copies"
cp -a "$out/WS" "$out/copies" 2>/dev/null || true
"$remote" quit >/dev/null 2>&1 || true
for dump in "$out"/shots/*.xwd; do
  convert "xwd:$dump" "${dump%.xwd}.png" && rm -f "$dump"
done
shot=$(ls "$out/shots" | wc -l)

# The picture on the screen. The page at the fit level is H rows (T of the
# log's line for it) and about W columns; its edges, a black line on
# column W and row H of the view, are the first column with H or more
# black pixels whose right neighbour has fewer than half as many, and the
# first row with nearly W of them whose neighbour below has fewer than
# half (so on blank paper as on the plate), on the last screenshot. Each
# screenshot is judged by the middle of the page (a tenth of it left out on
# every side): paper when its mean grey is above 0.99.
shots=$(ls "$out/shots" | sort -n)
pageEdge() { # PNG, the size to scale to (a row or a column), the pixels of each, how many black
  convert "$1" -colorspace gray -threshold 10% -negate -scale "$2!" -depth 16 txt:- |
    awk -F'[,:() ]+' -v n="$3" -v need="$4" '
      NR > 1 { count[NR - 2] = int($3 * n / 65535 + 0.5) }
      END {
        for (i = 0; i + 1 < NR - 1; ++i)
          if (count[i] >= need && count[i + 1] < need / 2) { print i; exit }
        print 0
      }'
}
pageMeans=() picture="" pictureCpu="" blankAfterWhole="" pageFound=""
if ((fitRows > 0)) && [[ -n $shots ]]; then
  pageH=$fitRows
  pageW=$(((pageH * width + height / 2) / height))
  last=$out/shots/$(tail -n 1 <<<"$shots")
  screenW=$(identify -format '%w' "$last") screenH=$(identify -format '%h' "$last")
  right=$(pageEdge "$last" "${screenW}x1" "$screenH" $((pageH - 2)))
  bottom=$(pageEdge "$last" "1x${screenH}" "$screenW" $((pageW - 8)))
  if ((right >= pageW && bottom >= pageH)); then
    pageFound="${pageW} x ${pageH} at $((right - pageW)), $((bottom - pageH))"
    crop="$((pageW * 8 / 10))x$((pageH * 8 / 10))+$((right - pageW + pageW / 10))+$((bottom - pageH + pageH / 10))"
    for name in $shots; do
      mean=$(convert "$out/shots/$name" -crop "$crop" +repage -colorspace gray \
        -format '%[fx:mean]' info:)
      t=${name%.png}
      pageMeans+=("$t $mean")
      if awk -v m="$mean" 'BEGIN { exit !(m > 0.99) }'; then
        picture=""
        if [[ -n $whole ]] && awk -v t="$t" -v w="$(sec "$whole")" 'BEGIN { exit !(t >= w + 1) }'; then
          blankAfterWhole=${blankAfterWhole:-$t}
        fi
      elif [[ -z $picture ]]; then
        picture=$t
      fi
    done
    printf '%s\n' "${pageMeans[@]}" >"$out/page-means.txt"
    # The processor time of the last VWST sent before that screenshot.
    if [[ -n $picture ]]; then
      pictureCpu=$(awk -v t="$picture" 'NR > 1 && $1 <= t { c = $2 } END { print c }' \
        "$out/states.txt")
    fi
  fi
fi
echo "VIEW answered: $(cat "$out/view.txt")"
echo "fit picture on the screen: $([[ -n $picture ]] && echo "$picture" || echo never) s" \
  "(processor $([[ -n $pictureCpu ]] && echo "$pictureCpu" || echo -) s);" \
  "page ${pageFound:-not found on the last screenshot}"
echo "the log said: first drawn $([[ -n $first ]] && sec "$first" || echo never) s;" \
  "whole $([[ -n $whole ]] && sec "$whole" || echo never) s" \
  "(processor $([[ -n $whole ]] && sec "$wholeCpu" || echo -) s)"
echo "every copy: about $(sec "$settled") s (processor $(sec "$settledCpu") s); peak RSS $peak MiB"
echo "copies written: $copies(kept in $out/copies); states: $out/states.txt;" \
  "screenshots: $out/shots ($shot), their page's mean grey: $out/page-means.txt"
echo "load: $(uptime)"
if [[ -n $blankAfterWhole ]]; then
  echo "FAILED: the log said the fit picture was whole at $(sec "$whole") s," \
    "the screenshot at $blankAfterWhole s shows blank paper" >&2
  exit 1
fi
if [[ -z $pageFound ]]; then
  echo "FAILED: the page's edges were not found on the last screenshot" >&2
  exit 1
fi
if [[ -z $picture ]]; then
  echo "FAILED: no screenshot shows the plate from some time on" >&2
  exit 1
fi
