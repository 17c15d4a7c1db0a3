#!/usr/bin/env bash
# The server dropping the Client ("status 4"): the whole program, logged in
# to the demonstration server offscreen, shows one alert (the server has
# disconnected it), closes its windows and ends with status 0 without
# logging out (no "LOGOUT" line in the server's log). The program is the
# test copy that prints its windows and answers its alerts.
# Arguments: the answering client, the stand-in server, the demonstration
# fixture, the folder of the Client's resources.
set -u
client=$1
standin=$2
fixture=$3
resources=$4
source "$(dirname "$0")/../support/client-standin.sh"

# Control lines reach the server through a pipe held open here.
mkfifo "$work/control"
start_standin "$standin" "$fixture" "$work/control"
exec 3> "$work/control"
read_port
start_demo_client "$client" CLIENT_HOME="$resources"
wait_for '^LOGIN 1 demo 0$' "$work/server.log" || fail "no log-in within 30 seconds"
wait_for '^SHOWN Demo server' "$work/client.log" || fail "no main window within 30 seconds"

echo "status 4" >&3
wait "$client_pid"
status=$?
client_pid=
[[ $status -eq 0 ]] || fail "exit status $status after the server dropped the client"
alerts=$(grep -c '^ALERT ' "$work/client.log")
[[ $alerts -eq 1 ]] || fail "$alerts alerts, not one"
grep -q '^ALERT The server has disconnected this client\. | .*-25005' "$work/client.log" ||
  fail "not the alert of a dropped client"
# The server's log is whole once it has quit.
echo "quit" >&3
wait "$server_pid"
server_pid=
grep -q '^LOGOUT' "$work/server.log" && fail "the client logged out"
exit 0
