#!/usr/bin/env bash
# Builds the snapshot loader's fuzz target with clang (AddressSanitizer, UBSan,
# libFuzzer) and runs it for a short while; fails on any crash, hang, leak or
# sanitizer report.
#   run_fuzz.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build-fuzz-state}"
secs="${2:-20}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_state >"$build/build.log" 2>&1 \
  || { cat "$build/build.log"; exit 1; }

rm -rf "$build/corpus"
mkdir -p "$build/corpus" "$build/artifacts"
# -timeout: a loaded image that leaves a catch-up loop running counts as a failure.
if "$build/fuzz_state" -max_total_time="$secs" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/state-" "$build/corpus" >"$build/state.log" 2>&1; then
  echo "fuzz_state: $(grep -E '^stat::number_of_executed_units' "$build/state.log" | awk '{print $2}') runs, no crash"
else
  echo "fuzz_state: FAILED (log: $build/state.log)"
  tail -n 60 "$build/state.log"
  exit 1
fi
