#!/usr/bin/env bash
# The README's remote-control recipe as a user runs it, with no socket named
# in the environment: viewer-remote finds the Viewer wherever the Viewer
# listens. Without XDG_RUNTIME_DIR, with it naming a folder closed to
# others, with it naming a folder open to others, and with an application
# folder so deep that the socket's path is longer than a socket address.
set -u
viewer=$1
remote=$2
home=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && { kill "$pid"; wait "$pid"; } 2>/dev/null; rm -rf "$home"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset VIEWER_RC_SOCKET VIEWER_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
export HOME="$home/user" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$home/private" "$home/open"
chmod 700 "$home/private"
chmod 1777 "$home/open"
deep="$home/$(printf 'd%.0s' $(seq 100))"
own="$HOME/.local/share/viewer/remote-control/remote.sock"

# case: runtime folder, data folder, where the Viewer listens.
cases=(
  "no runtime folder||$own"
  "runtime folder closed to others|$home/private|$home/private/viewer/remote.sock"
  "runtime folder open to others|$home/open|$own"
  "deep data folder||$deep/viewer/remote-control/remote.sock"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name runtime expected <<<"$entry"
  environment=()
  [[ -n $runtime ]] && environment+=("XDG_RUNTIME_DIR=$runtime")
  [[ $name == "deep data folder" ]] && environment+=("XDG_DATA_HOME=$deep")
  env "${environment[@]}" "$viewer" 2>>"$home/viewer.log" &
  pid=$!
  env "${environment[@]}" "$remote" --wait-alive 60 ||
    fail "$name: viewer-remote found no Viewer: $(tail -3 "$home/viewer.log")"
  [[ -S $expected ]] || fail "$name: no socket at $expected"
  [[ $(env "${environment[@]}" "$remote" quit) == "quit 0" ]] || fail "$name: quit not answered"
  wait "$pid" || fail "$name: exit status $?"
  pid=
done
echo "viewer-remote reached the Viewer in every case"
