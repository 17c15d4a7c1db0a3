#!/usr/bin/env bash
# Configures the sanitised test build (ASan + UBSan, clang) in folder $1:
# the tests, the benchmarks and the fuzz targets, which share its libraries.
# scripts/test.sh and scripts/fuzz.sh both configure through here, so that
# neither undoes the other's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPREPRESS_SANITIZE=ON -DPREPRESS_FUZZ=ON
