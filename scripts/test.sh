#!/usr/bin/env bash
# Sets up the machine if needed, builds everything (Release) and runs the whole test suite, then
# runs chosen tests again under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviourSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
stage_start=$SECONDS
stage_done() { echo "test.sh: $1 took $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
stage_done "Release build and tests"

# The soak: the built bundle in the headless host through programme and edge material at 44.1, 48,
# 96 and 192 kHz, random blocks, every parameter automated, bypass switches and state restores,
# stereo and mono (the "soak" tests, which a plain ctest leaves out). Their own default is ten
# minutes per rate, which takes the stereo run about 9 minutes on one core: too much for CI's
# budget next to the rest. CI runs two minutes per rate (about a minute and a half) unless
# DZ_SOAK_SECONDS says otherwise: DZ_SOAK_SECONDS=600 for the full soak.
DZ_SOAK_SECONDS="${DZ_SOAK_SECONDS:-120}" \
  ctest --test-dir build -C Soak -L soak --output-on-failure -j"$jobs"
stage_done "soak"

# The threading tests (suites named *Threads) again, under ThreadSanitizer: only the program of
# the files that hold them is built (label "threads", tests/CMakeLists.txt).
# -O1 with line tables only (-g1) builds much faster than -O2 -g and still gives exact stack traces.
tsan_flags="-O1 -g1 -DNDEBUG"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_SANITIZE=thread -DDZ_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsan_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan_flags"
cmake --build build-tsan -j"$jobs" --target DirevezuzU2vThreadsTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L '^threads$' --output-on-failure -j"$jobs"
stage_done "ThreadSanitizer build and tests"

# Tests again under AddressSanitizer and UndefinedBehaviourSanitizer (a clang build that also
# holds the fuzz targets). One line per test executable: the target and the CTest label of its
# tests. The Ardour test stays out: Ardour is not built with the sanitizers, so it cannot load the
# sanitized bundle.
asan_suites=(
  "DirevezuzU2vTests unit"
  "DirevezuzU2vModelTests model"
  "DirevezuzU2vHostTests host"
  "DirevezuzU2vEditorTests editor"
  "DirevezuzU2vTypefaceShutdown unit"
)
# Also left out: the long programme runs (tens of seconds of audio each, minutes under the
# sanitizers) whose code paths the shorter tests of the same suites already take.
asan_long=(
  'DetailEqualiser\.DetailLiftsPresenceTopAndLowsOfADullProgramme.*'
  'OutputPath\.LevellerLandsOnTheLoudnessTarget'
  'OutputPath\.FreezeGateHoldsTheLevellerThroughAPause'
  'OutputPath\.NoSampleExceedsTheCeiling'
  'BandGates\.GateToZeroOffSteersClosedBandsTowardsMinus20dB'
  'BandStage\.LowsMovesTheLowBandByItsOwnAmount'
  'BandCompressor\.ALoudBandShowsGainReductionOnItsOwnReadingOnly'
  'Rates/RateConversionLoudness\.MatchesTheDesignRate/.*'
)
asan_excluded="^(ArdourHost|$(IFS='|'; echo "${asan_long[*]}"))\$"
asan_targets=()
asan_labels=()
for s in "${asan_suites[@]}"; do
  asan_targets+=("${s%% *}")
  asan_labels+=("${s##* }")
done
./scripts/configure-asan.sh build-asan
cmake --build build-asan -j"$jobs" --target "${asan_targets[@]}"
label_regex="^($(IFS='|'; echo "${asan_labels[*]}"))\$"
# libsoxr brings in the OpenMP runtime (libgomp), which keeps a few bytes it allocates when loaded
# in its own globals. When the headless host unloads the bundle, libgomp is unloaded with it and
# LeakSanitizer finds those bytes unreachable; loaded from the start, it stays, and what the leak
# check reports is the plug-in's own.
# awk reads the whole list: leaving early would end ldconfig with SIGPIPE, which pipefail turns
# into a failure of the whole run once the list outgrows the pipe's buffer.
gomp=$(ldconfig -p | awk '/libgomp\.so\.1 / && !found { found = $NF } END { print found }')
LD_PRELOAD="$gomp" ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan -L "$label_regex" -E "$asan_excluded" --output-on-failure -j"$jobs"
stage_done "AddressSanitizer build and tests"

# The readers of host state and preset files, fuzzed for a minute each in the same build.
./scripts/fuzz.sh 60
stage_done "fuzzing"
