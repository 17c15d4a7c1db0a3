#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them.
#   fuzz.sh short          every target for FUZZ_SECONDS (default 20) seconds
#   fuzz.sh long [target]  every target (or one) for FUZZ_SECONDS (default 600)
# New inputs found are kept in build/fuzz/corpus/<target>; crashes fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
only=${2:-}
if [ "$mode" = long ]; then seconds=${FUZZ_SECONDS:-600}; else seconds=${FUZZ_SECONDS:-20}; fi

targets=()
for d in fuzz/*/; do
  [ -f "$d/CMakeLists.txt" ] || continue
  t=$(basename "$d")
  if [ -z "$only" ] || [ "$only" = "$t" ]; then targets+=("$t"); fi
done
if ((${#targets[@]} == 0)); then echo "fuzz: no targets"; exit 0; fi

build=${FUZZ_BUILD_DIR:-build/fuzz}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/prepress-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPREPRESS_SANITIZE=ON -DPREPRESS_FUZZ=ON \
    -DPREPRESS_TESTS=OFF -DPREPRESS_BENCH=OFF > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  exe=$(find "$build/fuzz/$t" -maxdepth 1 -type f -name "fuzz_$t" | head -n 1)
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/artifacts/$t"
  echo "fuzz: $t for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$t/" -print_final_stats=0 \
        "$work" "fuzz/$t/corpus" > "$build/$t.log" 2>&1; then
    echo "fuzz: $t FOUND A FAULT; see $build/$t.log and $build/artifacts/$t/"
    tail -40 "$build/$t.log"
    failed=1
  else
    grep -E '^#[0-9]+.*DONE|Done [0-9]+ runs' "$build/$t.log" | tail -n 1 || true
  fi
done
exit $failed
