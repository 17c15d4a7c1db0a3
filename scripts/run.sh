#!/usr/bin/env bash
# Sets up, builds the Viewer (optimised) and starts it. Without a display
# (no DISPLAY or WAYLAND_DISPLAY) it starts under xvfb-run on a virtual
# screen and says so. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${BUILD_DIR:-build/release}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target viewer

viewer="$build/app/ui/viewer/viewer"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" || -n "${QT_QPA_PLATFORM:-}" ]]; then
  exec "$viewer" "$@"
fi
echo "run: no display found; starting the Viewer under xvfb-run on a virtual screen" \
     "(nothing shows here; Ctrl+C quits it)."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$viewer" "$@"
