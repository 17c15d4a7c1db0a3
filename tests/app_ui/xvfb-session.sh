# Sourced by the Viewer's X server scripts: skips (77) when one of the tools
# named in `needed` is missing, makes a throw-away home, starts Xvfb on a free
# display and points the Viewer at both; `pid` (the Viewer) and the X server
# are stopped and the home removed on exit.
for tool in "${needed[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
home=$(mktemp -d)
xserver=
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid"
  [[ -n $xserver ]] && kill "$xserver" 2>/dev/null && wait "$xserver"
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# Polls a command until it succeeds or the seconds run out.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# -noreset: by default the server resets when its last client leaves, and a
# reset closes every connection not yet set up, so a Viewer connecting just
# as a polling xdotool left was turned away ("Could not load the Qt platform
# plugin \"xcb\"").
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/display" 2>"$home/xvfb.log" &
xserver=$!
wait_for 30 test -s "$home/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$home/display")" VIEWER_HOME="$home" VIEWER_RC_SOCKET="$home/rc/remote.sock"
export QT_QPA_PLATFORM=xcb
# A workspace reserve the build machine's disk can hold: the default
# (10,000 MiB) can exceed its free space, and then every options change,
# UNIT included, is refused with a message box that waits for the operator.
printf '[workspace]\nallocated = 100\n' >"$home/Confp.ini"
unset WAYLAND_DISPLAY
