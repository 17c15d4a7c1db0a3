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
work=$(mktemp -d)
server_pid=
client_pid=
cleanup() {
  [[ -n "$client_pid" ]] && kill -KILL "$client_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$client"
status=$?
if [[ $status -ne 2 ]]; then
  echo "without a display the status is $status, not 2"
  exit 1
fi

"$standin" --fixture "$fixture" --port 0 --timeout 120 > "$work/server.log" < /dev/null &
server_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^PORT //p' "$work/server.log" | head -n 1)
  [[ -n "$port" ]] && break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "the stand-in server gave no port"
  exit 1
fi

# "7e787f7c" is the saved form of the password "demo".
mkdir -p "$work/config/orrindel-client"
cat > "$work/config/orrindel-client/preferences.json" <<JSON
{"RMLogin_UserName": "demo", "RMLogin_Password": "7e787f7c", "RMLogin_ServerIP": "127.0.0.1",
 "RMLogin_AutoLogin": true, "RMLogin_SavePassword": true}
JSON

XDG_CONFIG_HOME="$work/config" CLIENT_SERVER_PORT="$port" QT_QPA_PLATFORM=offscreen \
  "$client" > "$work/client.log" 2>&1 &
client_pid=$!
logged_in=
for _ in $(seq 1 300); do
  if grep -q '^LOGIN 1 demo 0$' "$work/server.log"; then
    logged_in=1
    break
  fi
  sleep 0.1
done
if [[ -z "$logged_in" ]]; then
  echo "no log-in within 30 seconds; server:"
  cat "$work/server.log"
  echo "client:"
  cat "$work/client.log"
  exit 1
fi
kill -TERM "$client_pid"
wait "$client_pid"
status=$?
client_pid=
if [[ $status -ne 0 ]]; then
  echo "exit status $status after SIGTERM; client:"
  cat "$work/client.log"
  exit 1
fi
for _ in $(seq 1 50); do
  grep -q '^LOGOUT 1$' "$work/server.log" && exit 0
  sleep 0.1
done
echo "no log-out; server:"
cat "$work/server.log"
exit 1
