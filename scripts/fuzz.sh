#!/usr/bin/env bash
# Builds the libFuzzer targets in the sanitised test build (clang; the
# targets link the tests' libraries, which carry the fuzzer's coverage
# instrumentation) and runs them, FUZZ_JOBS (default: the number of cores)
# at a time.
#   fuzz.sh short          every target for FUZZ_SECONDS (default 17): the
#                          same fuzzing on every machine, in about 272 s of
#                          processor time for 16 targets; more cores only
#                          make it end sooner
#   fuzz.sh long [target]  every target (or one) for FUZZ_SECONDS (default 600)
# New inputs found are kept in <build>/corpus/<target> (FUZZ_BUILD_DIR,
# default build/test); crashes fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
only=${2:-}

targets=()
for d in fuzz/*/; do
  [ -f "$d/CMakeLists.txt" ] || continue
  t=$(basename "$d")
  if [ -z "$only" ] || [ "$only" = "$t" ]; then targets+=("$t"); fi
done
if ((${#targets[@]} == 0)); then echo "fuzz: no targets"; exit 0; fi

jobs=${FUZZ_JOBS:-$(nproc)}
((jobs >= 1)) || jobs=1
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
elif [ "$mode" = long ]; then
  seconds=600
else
  seconds=17
fi

build=${FUZZ_BUILD_DIR:-build/test}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# scripts/test.sh has configured the folder just before (FUZZ_CONFIGURED=1):
# configuring again took 8 s of processor time.
[ "${FUZZ_CONFIGURED:-}" = 1 ] || bash scripts/configure-test.sh "$build" > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_target() {
  local t=$1
  local exe work
  exe=$(find "$build/fuzz/$t" -maxdepth 1 -type f -name "fuzz_$t" | head -n 1)
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/artifacts/$t"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$t/" -print_final_stats=0 \
      "$work" "fuzz/$t/corpus" > "$build/$t.log" 2>&1
}

echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
declare -A pid_of
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
done

failed=0
for t in "${targets[@]}"; do
  if wait "${pid_of[$t]}"; then
    echo "fuzz: $t: $(grep -E '^#[0-9]+.*DONE|Done [0-9]+ runs' "$build/$t.log" | tail -n 1 || true)"
  else
    echo "fuzz: $t FOUND A FAULT; see $build/$t.log and $build/artifacts/$t/"
    tail -40 "$build/$t.log"
    failed=1
  fi
done
exit $failed
