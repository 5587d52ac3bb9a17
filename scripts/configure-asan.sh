#!/usr/bin/env bash
# Configures the sanitizer build (default folder build-asan): clang, AddressSanitizer and
# UndefinedBehaviourSanitizer on the whole project, and the fuzz targets. -O1 with line tables
# builds about twice as fast as -O2 -g and still gives exact stack traces.
#   scripts/configure-asan.sh [build folder [extra cmake options...]]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-asan}
shift || true
flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DDZ_SANITIZE="address;undefined" -DDZ_FUZZ=ON -DDZ_BUILD_BENCHMARKS=OFF "$@"
