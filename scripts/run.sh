#!/usr/bin/env bash
# Sets up and builds the programs (optimised), then runs the main program.
# Until the Viewer exists there is no program to show: this builds everything
# and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${BUILD_DIR:-build/release}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"

echo "run: everything built in $build; the Viewer program does not exist yet."
