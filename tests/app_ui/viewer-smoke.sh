#!/usr/bin/env bash
# The program as a user starts it: without a display the start fails with a
# non-zero status; offscreen over a temporary application folder it starts,
# its core writes its settings, and SIGTERM ends it with status 0.
set -u
viewer=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A socket of its own: another Viewer may run on this machine.
export VIEWER_RC_SOCKET="$home/rc/remote.sock"

if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VIEWER_HOME="$home" "$viewer"; then
  echo "started without a display"
  exit 1
fi

VIEWER_HOME="$home" QT_QPA_PLATFORM=offscreen "$viewer" &
pid=$!
for _ in $(seq 1 600); do
  [[ -e "$home/Data/VTOptions.data" ]] && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
status=$?
if [[ $status -ne 0 ]]; then
  echo "exit status $status after SIGTERM"
  exit 1
fi
