#!/usr/bin/env bash
# The server dropping the Client ("status 4"), or killed ("kill"): the whole
# program, logged in to the demonstration server offscreen, shows one alert
# (the server has disconnected it) at once, closes its windows and ends with
# status 0 without logging out (no "LOGOUT" line in the server's log). After
# the kill the server is started again and the program started again logs in
# to it and shows its main window. With "stop" the server answers nothing
# and the program, told to quit, ends within 5 seconds without an alert.
# The program is the test copy that prints its windows and answers its
# alerts.
# Arguments: the answering client, the stand-in server, the demonstration
# fixture, the folder of the Client's resources, "drop", "kill" or "stop".
set -u
client=$1
standin=$2
fixture=$3
resources=$4
how=${5:-drop}
source "$(dirname "$0")/../support/client-standin.sh"

# Control lines reach the server through a pipe held open here.
mkfifo "$work/control"
start_standin "$standin" "$fixture" "$work/control"
exec 3> "$work/control"
read_port
start_demo_client "$client" CLIENT_HOME="$resources"
wait_for '^LOGIN 1 demo 0$' "$work/server.log" || fail "no log-in within 30 seconds"
wait_for '^SHOWN Demo server' "$work/client.log" || fail "no main window within 30 seconds"

if [[ $how == stop ]]; then
  # A server that answers nothing (stopped): the quit asks it to log out
  # and waits for that answer a second or two, not the 8 seconds of a
  # request, and ends without an alert.
  kill -STOP "$server_pid"
  kill -TERM "$client_pid"
  for _ in $(seq 1 50); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -CONT "$server_pid"
  kill -0 "$client_pid" 2>/dev/null && fail "the client still runs 5 seconds after its quit"
  wait "$client_pid"
  status=$?
  client_pid=
  [[ $status -eq 0 ]] || fail "exit status $status after the quit"
  # After the quit signal an alert is written to standard error, not shown.
  grep -Eq '^(ALERT |orrindel-client: )' "$work/client.log" &&
    fail "an alert at the quit: $(grep -E '^(ALERT |orrindel-client: )' "$work/client.log")"
  exit 0
fi
if [[ $how == kill ]]; then
  kill -KILL "$server_pid"
  wait "$server_pid" 2>/dev/null
  server_pid=
else
  echo "status 4" >&3
fi
# Well within the keep-alive's two minutes.
for _ in $(seq 1 100); do
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$client_pid" 2>/dev/null && fail "the client still runs 10 seconds after the server went"
wait "$client_pid"
status=$?
client_pid=
[[ $status -eq 0 ]] || fail "exit status $status after the server went"
alerts=$(grep -c '^ALERT ' "$work/client.log")
[[ $alerts -eq 1 ]] || fail "$alerts alerts, not one"
grep -q '^ALERT The server has disconnected this client\. | .*-25005' "$work/client.log" ||
  fail "not the alert of a dropped client"

if [[ $how == kill ]]; then
  # The server back (on a port of its own) and the program started again.
  exec 3>&-
  rm -f "$work/control"
  mkfifo "$work/control"
  mv "$work/client.log" "$work/client-before.log"
  start_standin "$standin" "$fixture" "$work/control"
  exec 3> "$work/control"
  read_port
  start_demo_client "$client" CLIENT_HOME="$resources"
  wait_for '^LOGIN 1 demo 0$' "$work/server.log" || fail "no log-in to the server started again"
  wait_for '^SHOWN Demo server' "$work/client.log" || fail "no main window after the restart"
  grep -q '^ALERT ' "$work/client.log" && fail "an alert after logging in again"
  exit 0
fi
# The server's log is whole once it has quit.
echo "quit" >&3
wait "$server_pid"
server_pid=
grep -q '^LOGOUT' "$work/server.log" && fail "the client logged out"
exit 0
