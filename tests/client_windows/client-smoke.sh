#!/usr/bin/env bash
# The Client as a user starts it against the demonstration server: without a
# display it ends with status 2; offscreen, with user "demo" saved and
# auto-login on, it logs in ("LOGIN 1 demo 0" in the server's log) and
# SIGTERM ends it with 0 after it logged out ("LOGOUT 1").
# Arguments: the client, the stand-in server, the demonstration fixture.
set -u
client=$1
standin=$2
fixture=$3
source "$(dirname "$0")/../support/client-standin.sh"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$client"
status=$?
[[ $status -eq 2 ]] || fail "without a display the status is $status, not 2"

start_standin "$standin" "$fixture" /dev/null
read_port
start_demo_client "$client"
wait_for '^LOGIN 1 demo 0$' "$work/server.log" || fail "no log-in within 30 seconds"
kill -TERM "$client_pid"
wait "$client_pid"
status=$?
client_pid=
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
wait_for '^LOGOUT 1$' "$work/server.log" || fail "no log-out"
exit 0
