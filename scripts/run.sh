#!/usr/bin/env bash
# Sets up, builds (optimised) and starts the Orrindel Client against the
# demonstration server: the stand-in server with tools/everore-standin/demo.json,
# and preferences in a throw-away folder that log user "demo" in at once.
# "bash scripts/run.sh viewer [ARGS]" starts the Viewer alone, as before.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program starts under
# xvfb-run on a virtual screen and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

program=client
if [[ "${1:-}" == "viewer" ]]; then
  program=viewer
  shift
fi

bash scripts/setup.sh

build=${BUILD_DIR:-build/release}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release

have_display() {
  [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" || -n "${QT_QPA_PLATFORM:-}" ]]
}

if [[ $program == viewer ]]; then
  # The Viewer with its remote-control sender (tools/viewer-remote).
  cmake --build "$build" -j "$(nproc)" --target viewer viewer-remote
  viewer="$build/app/ui/viewer/viewer"
  if have_display; then
    exec "$viewer" "$@"
  fi
  echo "run: no display found; starting the Viewer under xvfb-run on a virtual screen" \
       "(nothing shows here; Ctrl+C quits it)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$viewer" "$@"
fi

cmake --build "$build" -j "$(nproc)" --target orrindel-client viewer everore-standin \
  everore_standin_page everore_standin_tiff
client="$build/Client/app/orrindel-client"
standin="$build/tools/everore-standin/everore-standin"

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The demonstration server on a free port; its log shows what the Client asks.
mkfifo "$work/server.out"
# The jobs' page files lie on a share, "\\demo\out", a folder here: the same
# list tells the Client where the share is and the Viewer which volume it is.
mkdir -p "$work/out"
export CLIENT_SHARES="\\\\demo\\out=$work/out" VIEWER_VOLUMES="out=$work/out"
# The server sends its texts in the encoding the Client chooses from its
# locale: Shift JIS under Japanese, else ISO Latin 1.
locale_name=${LC_MESSAGES:-${LANG:-}}
encoding=latin1
[[ "$locale_name" =~ ^ja($|[_.-]) ]] && encoding=shift-jis
"$standin" --fixture tools/everore-standin/demo.json --simulate 2000 --port 0 --encoding "$encoding" \
  --share "out=$work/out" --page "$build/tools/everore-standin/page%d.pgb" \
  --tiff "$build/tools/everore-standin/page.tif" \
  < /dev/null > "$work/server.out" &
server_pid=$!
exec 3< "$work/server.out"
first=
read -r first <&3 || true
port=${first#PORT }
if [[ "$first" != PORT* || -z "$port" ]]; then
  echo "run: the stand-in server did not start (it said: ${first:-nothing})" >&2
  exit 1
fi
# Line by line, so that each request shows as it comes when the output is a
# file or a pipe too.
(sed -u 's/^/server: /' <&3 || true) &
echo "run: demonstration server on 127.0.0.1 port $port; logging in as user \"demo\"."

# User "demo" with password "demo" (saved as "7e787f7c"), auto-login on.
mkdir -p "$work/config/orrindel-client"
cat > "$work/config/orrindel-client/preferences.json" <<JSON
{"RMLogin_UserName": "demo", "RMLogin_Password": "7e787f7c", "RMLogin_ServerIP": "127.0.0.1",
 "RMLogin_AutoLogin": true, "RMLogin_SavePassword": true}
JSON
export XDG_CONFIG_HOME="$work/config" CLIENT_SERVER_PORT="$port"

if have_display; then
  "$client" "$@"
else
  echo "run: no display found; starting the Client under xvfb-run on a virtual screen" \
       "(nothing shows here; Ctrl+C quits it)."
  xvfb-run -a -s "-screen 0 1280x1024x24" "$client" "$@"
fi
