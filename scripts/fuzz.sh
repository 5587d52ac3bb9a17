#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer, UndefinedBehaviourSanitizer) and runs each for
# a bounded time, starting from the seed corpus in fuzz/corpus/. A crash, a sanitizer report, a
# failed check or a hang fails the run; the input that caused it is kept in
# <build>/fuzz-findings/ (add it to the corpus once the fault is fixed).
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${DZ_ASAN_BUILD_DIR:-build-asan}
jobs=$(nproc)

# target : corpus folder
fuzzers=(
  "DirevezuzU2vStateFuzzer state"
  "DirevezuzU2vPresetFuzzer preset"
)

[ -f "$build/CMakeCache.txt" ] || ./scripts/configure-asan.sh "$build"
targets=()
for f in "${fuzzers[@]}"; do targets+=("${f%% *}"); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

findings="$build/fuzz-findings"
mkdir -p "$findings"
# The plug-in writes below HOME (its preset folder); keep that inside the build.
export HOME="$PWD/$build/fuzz-home"
mkdir -p "$HOME"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"

passed=0
failed=0
for f in "${fuzzers[@]}"; do
  target=${f%% *}
  corpus=${f##* }
  # New inputs go to a scratch corpus of this run; the seeds in the repo stay as they are.
  work="$build/fuzz-work/$corpus"
  log="$build/fuzz-$corpus.log"
  rm -rf "$work"
  mkdir -p "$work"

  echo "fuzz: $target for ${seconds}s"
  status=0
  timeout $((seconds + 300)) "$build/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=fuzz/xml.dict -artifact_prefix="$findings/$corpus-" \
    "$work" "fuzz/corpus/$corpus" > "$log" 2>&1 || status=$?

  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" | sed 's/^/  /'
  else
    failed=$((failed + 1))
    echo "fuzz: $target FAILED (exit $status); the last lines of $log:"
    grep -v -E '^(#[0-9]+|\s+NEW_FUNC)' "$log" | tail -n 60
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
