#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UBSan, libFuzzer) and runs each
# for a short while from a fresh seed corpus; fails on any crash, leak or sanitizer report,
# and when no input of a target reached its parser's last check.
#   run_fuzz.sh [build-dir] [seconds-per-target]
set -euo pipefail
for tool in clang clang++; do
  command -v "$tool" >/dev/null 2>&1 \
    || { echo "fuzz_cart: FAILED: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build-fuzz}"
secs="${2:-60}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_ines fuzz_zip fuzz_inflate >"$build/build.log" 2>&1 \
  || { cat "$build/build.log"; exit 1; }

rm -rf "$build/corpus" "$build/seeds"
mkdir -p "$build/artifacts"
python3 "$here/make_seeds.py" "$build/seeds" \
  || { echo "fuzz_cart: FAILED to write the seed corpora (python3 is needed)"; exit 1; }

pids=()
for t in ines zip inflate; do
  mkdir -p "$build/corpus/$t"
  [ -d "$build/seeds/$t" ] && cp "$build/seeds/$t"/* "$build/corpus/$t/"
  # close_fd_mask=2 silences the loader's messages; crash reports still reach the log.
  "$build/fuzz_$t" -max_total_time="$secs" -close_fd_mask=2 -print_final_stats=1 -max_len=70000 \
    -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done
status=0
i=0
for t in ines zip inflate; do
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}') runs, no crash"
    reach=$(grep -E "^reach: fuzz_$t: " "$build/$t.log" | tail -n 1)
    echo "${reach:-reach: fuzz_$t: no reach line}"
    case "$reach" in
      "reach: fuzz_$t: 0 of"*|"") echo "fuzz_$t: FAILED: no input reached the parser's last check"; status=1 ;;
    esac
  else
    echo "fuzz_$t: FAILED (log: $build/$t.log)"
    tail -n 60 "$build/$t.log"
    status=1
  fi
  i=$((i + 1))
done
exit $status
