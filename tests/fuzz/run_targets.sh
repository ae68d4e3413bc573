#!/usr/bin/env bash
# Builds the libFuzzer targets of one fuzz folder with clang (AddressSanitizer, UBSan) in a
# build folder of its own and runs them side by side for a short while from fresh seeds:
# those the folder's make_seeds.py writes (into OUT/NAME/), or else those each target
# writes itself (run with QUILL_FUZZ_SEEDS=DIR it fills DIR and exits). Fails on any crash,
# leak, hang or sanitizer report, and when no input of a target reached its parser's last
# check.
#   run_targets.sh LABEL SOURCE-DIR BUILD-DIR SECONDS NAME[:MAX_LEN[:TIMEOUT]]...
set -euo pipefail
label="$1" src="$2" build="$3" secs="$4"
shift 4
for tool in clang clang++; do
  command -v "$tool" >/dev/null 2>&1 \
    || { echo "$label: FAILED: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done
mkdir -p "$build"
build="$(cd "$build" && pwd)"
names=()
for spec in "$@"; do names+=("fuzz_${spec%%:*}"); done

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 \
  || { echo "$label: FAILED to configure"; cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target "${names[@]}" >"$build/build.log" 2>&1 \
  || { echo "$label: FAILED to build"; tail -n 80 "$build/build.log"; exit 1; }

rm -rf "$build/corpus" "$build/seeds"
mkdir -p "$build/artifacts"
if [ -f "$src/make_seeds.py" ]; then
  python3 "$src/make_seeds.py" "$build/seeds" \
    || { echo "$label: FAILED to write the seed corpora (python3 is needed)"; exit 1; }
fi
pids=()
for spec in "$@"; do
  IFS=: read -r t max_len timeout <<<"$spec"
  mkdir -p "$build/corpus/$t"
  if [ -f "$src/make_seeds.py" ]; then
    if [ -d "$build/seeds/$t" ]; then cp "$build/seeds/$t"/* "$build/corpus/$t/"; fi
  else
    QUILL_FUZZ_SEEDS="$build/corpus/$t" "$build/fuzz_$t" >"$build/$t.seeds.log" 2>&1 \
      || { echo "fuzz_$t: FAILED to write its seeds"; cat "$build/$t.seeds.log"; exit 1; }
  fi
  # close_fd_mask=2 silences the parsers' messages; crash reports still reach the log.
  "$build/fuzz_$t" -max_total_time="$secs" -timeout="${timeout:-10}" -max_len="${max_len:-70000}" \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" \
    >"$build/$t.log" 2>&1 &
  pids+=($!)
done
status=0
i=0
for spec in "$@"; do
  t="${spec%%:*}"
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
