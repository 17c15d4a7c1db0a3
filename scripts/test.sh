#!/usr/bin/env bash
# Sets up, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time and CPU time (user + system of everything it ran),
# printed at the end, also when a stage fails.
stage_report=()
times_file=$(mktemp)
started=$(date +%s.%N)
cpu_seconds() { # user + system time of the finished children of this shell
  times > "$times_file" # not in a subshell: that would count its own children
  awk 'NR == 2 { split($0, f, /[ms ]+/); print f[1] * 60 + f[2] + f[3] * 60 + f[4] }' "$times_file"
}
stage() {
  local name=$1 wall0 cpu0 status=0
  shift
  wall0=$(date +%s.%N)
  cpu_seconds > "$times_file.cpu0"
  "$@" || status=$?
  cpu_seconds > "$times_file.cpu1"
  stage_report+=("$(awk -v n="$name" -v w0="$wall0" -v w1="$(date +%s.%N)" \
      -v c0="$(cat "$times_file.cpu0")" -v c1="$(cat "$times_file.cpu1")" -v s="$status" \
      'BEGIN { printf "%-6s %6.0f s wall %7.0f s CPU%s", n, w1 - w0, c1 - c0, s ? "  (failed)" : "" }')")
  return "$status"
}
print_stages() {
  ((${#stage_report[@]})) || return 0
  echo "test: stage timings (${jobs:-?} jobs)"
  printf '  %s\n' "${stage_report[@]}"
  cpu_seconds > "$times_file.cpu1"
  awk -v w0="$started" -v w1="$(date +%s.%N)" -v c="$(cat "$times_file.cpu1")" \
      'BEGIN { printf "  %-6s %6.0f s wall %7.0f s CPU\n", "all", w1 - w0, c }'
  rm -f "$times_file" "$times_file".cpu*
}
trap print_stages EXIT

stage setup bash scripts/setup.sh

build=${BUILD_DIR:-build/test}
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

build_tests() {
  bash scripts/configure-test.sh "$build" && cmake --build "$build" -j "$jobs"
}
stage build build_tests

# Short fuzzing runs of the readers of outside input (before the tests, so
# that the test summary closes the output); the fuzz targets were built
# above, with the libraries of the tests.
stage fuzz env FUZZ_BUILD_DIR="$build" FUZZ_CONFIGURED=1 bash scripts/fuzz.sh short

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Twice as many tests as jobs at a time: a third of the tests' time is
# spent waiting (for a server's reply, a file to settle, a child program,
# a window's timers), which the other tests fill with their work.
stage tests ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure --timeout 600

# The client's two threads (requests on the main thread, the synchronize
# pass on its own), the tile pool and the band decodes several threads
# share under ThreadSanitizer. The test programs start the stand-in server
# of the test build: it runs on one thread, in a process of its own.
tsan=${TSAN_BUILD_DIR:-build/tsan}
tsan_programs=(tests/roam/test_roam_threads tests/Common/test_Common
               tests/client_api/test_client_api tests/pagebuffer/test_render_threads)
# Runs one program of the ThreadSanitizer build, its output in <program>.log.
tsan_run() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$tsan/$1" > "$tsan/$1.log" 2>&1
}
thread_tests() {
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DPREPRESS_TSAN=ON -DPREPRESS_BENCH=OFF \
        -DPREPRESS_STANDIN_PROGRAM="$(cd "$build" && pwd)/tools/everore-standin/everore-standin" &&
    cmake --build "$tsan" -j "$jobs" --target "${tsan_programs[@]##*/}" || return
  # The programs run $jobs at a time, the longest first; their outputs show
  # in this order once all have ended.
  local program status=0 running=0
  declare -A pid_of
  for program in "${tsan_programs[@]}"; do
    if ((running >= jobs)); then
      wait -n || true
      running=$((running - 1))
    fi
    tsan_run "$program" &
    pid_of[$program]=$!
    running=$((running + 1))
  done
  for program in "${tsan_programs[@]}"; do
    wait "${pid_of[$program]}" || status=1
    cat "$tsan/$program.log"
  done
  return "$status"
}
stage tsan thread_tests
