#!/usr/bin/env bash
# Builds the snapshot loader's fuzz target with clang (AddressSanitizer, UBSan,
# libFuzzer) and runs it for a short while from seeds of real snapshots; fails
# on any crash, hang, leak or sanitizer report, and when no whole image reached
# the loader's last check.
#   run_fuzz.sh [build-dir] [seconds]
set -euo pipefail
for tool in clang clang++; do
  command -v "$tool" >/dev/null 2>&1 \
    || { echo "fuzz_state: FAILED: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done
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
QUILL_STATE_SEEDS="$build/corpus" "$build/fuzz_state" >"$build/seeds.log" 2>&1 \
  || { echo "fuzz_state: FAILED to write the seed snapshots"; cat "$build/seeds.log"; exit 1; }
# -timeout: a loaded image that leaves a catch-up loop running counts as a failure.
# -max_len: the largest seed (a whole snapshot, whatever its size now) and a little more, as
# a longer file is loaded too.
biggest=$(find "$build/corpus" -type f -printf '%s\n' | sort -n | tail -n 1)
max_len=$((${biggest:-0} + 128))
if "$build/fuzz_state" -max_total_time="$secs" -timeout=5 -print_final_stats=1 -max_len="$max_len" \
    -artifact_prefix="$build/artifacts/state-" "$build/corpus" >"$build/state.log" 2>&1; then
  reach=$(grep -E '^reach: ' "$build/state.log" | tail -n 1)
  echo "fuzz_state: $(grep -E '^stat::number_of_executed_units' "$build/state.log" | awk '{print $2}') runs of up to $max_len bytes, no crash"
  echo "${reach:-reach: fuzz_state: no reach line}"
  case "$reach" in
    "reach: fuzz_state: 0 of"*|"") echo "fuzz_state: FAILED: no whole image reached the loader's last check"; exit 1 ;;
  esac
else
  echo "fuzz_state: FAILED (log: $build/state.log)"
  tail -n 60 "$build/state.log"
  exit 1
fi
