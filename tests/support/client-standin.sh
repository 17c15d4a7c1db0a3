# Sourced by the scripts that run the whole Client against the stand-in
# server (under set -u). Makes the scratch folder $work; on exit ends the
# client and the server it started and removes the folder. Offers:
#   wait_for PATTERN FILE    waits up to 30 seconds for a matching line
#   fail MESSAGE             prints the message and both logs, exits 1
#   start_standin STANDIN FIXTURE INPUT
#                            starts the stand-in on a free port, control lines
#                            read from INPUT, its log in $work/server.log;
#                            sets server_pid
#   read_port                waits for the stand-in's port; sets port
#   start_demo_client CLIENT [NAME=VALUE...]
#                            starts CLIENT offscreen against the stand-in with
#                            user "demo" saved and auto-login on, the extra
#                            environment added, its log in $work/client.log;
#                            sets client_pid
work=$(mktemp -d)
server_pid=
client_pid=
port=
cleanup() {
  [[ -n "$client_pid" ]] && kill -KILL "$client_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$1"
  [[ -f "$work/server.log" ]] && { echo "server:"; cat "$work/server.log"; }
  [[ -f "$work/client.log" ]] && { echo "client:"; cat "$work/client.log"; }
  exit 1
}
wait_for() {
  for _ in $(seq 1 300); do
    grep -q "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
start_standin() {
  "$1" --fixture "$2" --port 0 --timeout 120 < "$3" > "$work/server.log" &
  server_pid=$!
}
read_port() {
  wait_for '^PORT ' "$work/server.log" || fail "the stand-in server gave no port"
  port=$(sed -n 's/^PORT //p' "$work/server.log" | head -n 1)
}
start_demo_client() {
  local client=$1
  shift
  # "7e787f7c" is the saved form of the password "demo".
  mkdir -p "$work/config/orrindel-client"
  cat > "$work/config/orrindel-client/preferences.json" <<JSON
{"RMLogin_UserName": "demo", "RMLogin_Password": "7e787f7c", "RMLogin_ServerIP": "127.0.0.1",
 "RMLogin_AutoLogin": true, "RMLogin_SavePassword": true}
JSON
  env XDG_CONFIG_HOME="$work/config" CLIENT_SERVER_PORT="$port" QT_QPA_PLATFORM=offscreen "$@" \
    "$client" > "$work/client.log" 2>&1 &
  client_pid=$!
}
