#!/usr/bin/env bash
# The desktop program's speed, which the tests leave alone: the time from start-up to the
# first frame of the game and the paced main loop's frame rate with its lowest audio
# queue, on the shell's test cartridge, in a window on a private X server.
#   tools/quill-run/shell-bench.sh [BUILD_DIR] [FRAMES] [REPEATS]
# FRAMES per run (default 600, ten seconds at 60 Hz); REPEATS runs (default 3), each
# figure given for every run and as the best of them. Alone the first frame comes in
# about 100-350 ms and the loop holds 60 frames a second; a machine busy with other work
# shows here, not as a failing test.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
frames=${2:-600}
repeats=${3:-3}
cmake --build "$build" --target shell_stats_run >/dev/null \
  || { echo "shell-bench: cannot build shell_stats_run in $build" >&2; exit 1; }
run=$build/tests/shell_program/shell_stats_run
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

best_start="" best_fps=""
for i in $(seq 1 "$repeats"); do
  line=$(SDL_AUDIODRIVER=dummy "$src/tests/xvfb_exec.sh" "$run" "$frames" "$scratch/stats$i.txt" \
           | sed -n 's/^stats_run: //p')
  [ -n "$line" ] || { echo "shell-bench: run $i gave no figures" >&2; exit 1; }
  echo "run $i: $line"
  start=$(printf '%s\n' "$line" | sed -n 's/.*start-up to first frame \([0-9.]*\) ms.*/\1/p')
  fps=$(printf '%s\n' "$line" | sed -n 's/.* = \([0-9.]*\) fps.*/\1/p')
  best_start=$(awk -v a="$start" -v b="$best_start" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
  best_fps=$(awk -v a="$fps" -v b="$best_fps" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }')
done
echo "start-up to the first frame: best $best_start ms"
echo "paced frame rate: best $best_fps fps over $frames frames"
