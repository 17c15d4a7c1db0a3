#!/usr/bin/env bash
# Sets up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${BUILD_DIR:-build/test}
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPREPRESS_SANITIZE=ON
cmake --build "$build" -j "$jobs"

# Short fuzzing runs of the readers of outside input (before the tests, so
# that the test summary closes the output).
bash scripts/fuzz.sh short

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

# The client's two threads (requests on the main thread, the synchronize
# pass on its own) under ThreadSanitizer.
tsan=${TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DPREPRESS_TSAN=ON -DPREPRESS_BENCH=OFF
cmake --build "$tsan" -j "$jobs" --target test_Common test_client_api everore-standin
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/tests/Common/test_Common"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/tests/client_api/test_client_api"
