#!/usr/bin/env bash
# The README's recipe for showing one's own pages, as a user runs it: the
# Viewer started once and quit; Ghostscript pages tagged with tiffset moved
# into the sample hot folder; the Viewer started again. The job "Leaflet" is
# listed once the scan that follows the stored list ends (the scan stores
# the list, and the Viewer stores it again when it quits). With a second
# argument a picture of the screen, the job popup open, is written there.
set -u
viewer=$(realpath "$1")
shot=${2:-}
needed=(Xvfb gs tiffset xdotool import)
source "$(dirname "$0")/xvfb-session.sh"
# A home of its own, as a first start sees it, not the session's Viewer folder.
export HOME="$home/user" XDG_RUNTIME_DIR="$home/run" VIEWER_RC_SOCKET="$home/run/remote.sock"
unset VIEWER_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
folder="$HOME/.local/share/viewer"

running() { kill -0 "$pid" 2>/dev/null; }
shown() { xdotool search --onlyvisible --pid "$pid" --name '^Viewer$' >/dev/null; }
listed() { grep -raq Leaflet "$folder" --include='*.data'; }
start() {
  "$viewer" >>"$home/viewer.log" 2>&1 &
  pid=$!
  # Stops waiting when the Viewer has gone (the window can be shown and
  # hidden again in its first moments, so `running` is what is asked after).
  { wait_for 120 eval 'shown || ! running' && running; } ||
    fail "no window: $(tail -5 "$home/viewer.log")"
}
quit() {
  kill -TERM "$pid"
  wait_for 120 eval '! running' || {
    [[ -n $shot ]] && import -window root "${shot%.png}-quit.png"
    fail "still running after SIGTERM: $(tail -5 "$home/viewer.log")"
  }
  wait "$pid" || fail "exit status $? at the quit"
  pid=
}

# The first start installs the samples and stores their job list.
start
quit
[[ -d "$folder/Samples/TIFF/Input" ]] || fail "no sample folder"

# The recipe, as written.
cd "$home" || exit 1
cat >leaflet.ps <<'PS'
%!PS
<< /PageSize [144 144] >> setpagedevice
0 1 0 0 setcmykcolor 10 10 100 60 rectfill showpage
1 0 0 0 setcmykcolor 40 40 80 80 rectfill showpage
PS
gs -q -dBATCH -dNOPAUSE -sDEVICE=tiff32nc -r150 -sOutputFile=Leaflet_p%d.tif leaflet.ps ||
  fail "gs"
for f in Leaflet_p*.tif; do
  n=${f//[^0-9]/}; tiffset -s 269 Leaflet "$f"; tiffset -s 297 $((n - 1)) 0 "$f"
done
mv Leaflet_p*.tif ~/.local/share/viewer/Samples/TIFF/Input/

# The stored list shows at once; the scan after it brings the new job.
start
wait_for 120 listed || fail "the scan never listed the job Leaflet"
if [[ -n $shot ]]; then
  # The job popup open (at the top of the side panel, the window at 0, 0).
  window=$(xdotool search --onlyvisible --pid "$pid" --name '^Viewer$' | head -1)
  xdotool mousemove --window "$window" 900 102 click 1
  sleep 1
  import -window root "$shot" || fail "no picture"
  xdotool key Escape
fi
quit
listed || fail "the job Leaflet was not kept at the quit"
echo "Leaflet listed"
