#!/usr/bin/env bash
# Configures the sanitised test build (ASan + UBSan, clang) in folder $1.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPREPRESS_SANITIZE=ON
