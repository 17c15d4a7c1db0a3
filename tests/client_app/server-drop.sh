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
work=$(mktemp -d)
server_pid=
client_pid=
cleanup() {
  [[ -n "$client_pid" ]] && kill -KILL "$client_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$1; server:"
  cat "$work/server.log"
  echo "client:"
  cat "$work/client.log"
  exit 1
}
wait_for() {  # pattern file: up to 30 seconds
  for _ in $(seq 1 300); do
    grep -q "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}

# Control lines reach the server through a pipe held open here.
mkfifo "$work/control"
"$standin" --fixture "$fixture" --port 0 --timeout 120 < "$work/control" > "$work/server.log" &
server_pid=$!
exec 3> "$work/control"
wait_for '^PORT ' "$work/server.log" || fail "the stand-in server gave no port"
port=$(sed -n 's/^PORT //p' "$work/server.log" | head -n 1)

# "7e787f7c" is the saved form of the password "demo".
mkdir -p "$work/config/orrindel-client"
cat > "$work/config/orrindel-client/preferences.json" <<JSON
{"RMLogin_UserName": "demo", "RMLogin_Password": "7e787f7c", "RMLogin_ServerIP": "127.0.0.1",
 "RMLogin_AutoLogin": true, "RMLogin_SavePassword": true}
JSON

XDG_CONFIG_HOME="$work/config" CLIENT_SERVER_PORT="$port" CLIENT_HOME="$resources" \
  QT_QPA_PLATFORM=offscreen "$client" > "$work/client.log" 2>&1 &
client_pid=$!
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
