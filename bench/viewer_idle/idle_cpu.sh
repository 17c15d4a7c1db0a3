#!/usr/bin/env bash
# CPU share of an idle Viewer (no page shown) over 5 seconds, beside a bare Qt
# program with a timer at one tick as its peer, both offscreen over the same
# machine at the same time. Usage: idle_cpu.sh [build dir] (default
# build/release; build the targets viewer and viewer_idle_peer first).
set -euo pipefail
build=${1:-build/release}
viewer="$build/app/ui/viewer/viewer"
peer="$build/bench/viewer_idle/viewer_idle_peer"
seconds=5
home=$(mktemp -d)
trap 'kill "$vpid" "$ppid" 2>/dev/null || true; rm -rf "$home"' EXIT

export QT_QPA_PLATFORM=offscreen
export VIEWER_RC_SOCKET="$home/rc/remote.sock"  # another Viewer may run
VIEWER_HOME="$home" "$viewer" 2>/dev/null & vpid=$!
"$peer" 2>/dev/null & ppid=$!
sleep 2  # past start-up

# utime + stime in clock ticks (fields 14 and 15 of /proc/<pid>/stat).
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
v0=$(cpu "$vpid"); p0=$(cpu "$ppid")
sleep "$seconds"
v1=$(cpu "$vpid"); p1=$(cpu "$ppid")
awk -v v=$((v1 - v0)) -v p=$((p1 - p0)) -v hz="$hz" -v s="$seconds" 'BEGIN {
  vs = 100 * v / hz / s; ps = 100 * p / hz / s;
  printf "idle CPU share over %d s: viewer %.2f %%, bare Qt peer %.2f %%", s, vs, ps;
  if (p > 0) printf ", ratio viewer/peer %.2f", v / p;
  printf "\n";
}'
