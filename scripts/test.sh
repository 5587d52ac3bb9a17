#!/usr/bin/env bash
# Sets up the machine if needed, builds everything (Release) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The threading tests again, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_SANITIZE=thread -DDZ_BUILD_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target DirevezuzU2vTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -R 'Threads\.' --output-on-failure -j"$jobs"
