#!/usr/bin/env bash
# Sets up the machine if needed, builds everything (Release) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The soak: the built bundle in the headless host through programme and edge material at 44.1, 48,
# 96 and 192 kHz, random blocks, every parameter automated, bypass switches and state restores,
# stereo and mono (the "soak" tests, which a plain ctest leaves out). Their own default is ten
# minutes per rate: at the model's present speed (about 2.5 us per stereo sample) the stereo run
# then takes about 9 minutes on one core (measured: 529 s), too much for CI's 45-minute budget on
# two cores next to the rest. CI runs two minutes per rate (measured: 98 s; the mono run takes
# seconds beside it) unless DZ_SOAK_SECONDS says otherwise: DZ_SOAK_SECONDS=600 for the full soak.
DZ_SOAK_SECONDS="${DZ_SOAK_SECONDS:-120}" \
  ctest --test-dir build -C Soak -L soak --output-on-failure -j"$jobs"

# The threading tests again, under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_SANITIZE=thread -DDZ_BUILD_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target DirevezuzU2vTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -R 'Threads\.' --output-on-failure -j"$jobs"
