#!/usr/bin/env bash
# Frame rates of our interpreter against Debian's Nestopia libretro core on the
# benchmark programs, one core each, headless, in one run; then the native
# path against the interpreter on the programs that have native code.
#   tools/quill-run/bench.sh [BUILD_DIR] [FRAMES] [REPEATS]
# Each figure is the best of REPEATS runs (default 3), ours and Nestopia's
# taking turns, so that a neighbour's burst of work does not decide a ratio.
# BENCH_CPU picks the processor both run on (default 0).
# The column interp is the share of our run's time spent in the interpreter
# and its bus (perf samples in cpu_*, idle_* and mem_*, the rest being the
# PPU, APU and the runner): public programs spend a quarter to a half there,
# so a benchmark far below that idles unlike them. "-" without perf.
set -euo pipefail
set -f                         # the workload texts are split into words, never globbed
build=$(cd "${1:-build}" && pwd)
frames=${2:-2000}
repeats=${3:-3}
roms=$build/roms
run=$build/tools/quill-run/quill-run
host=$build/tools/libretro-host/retro-bench
core=$(dpkg -L libretro-nestopia 2>/dev/null | grep 'nestopia_libretro\.so$' | head -n1 || true)
core=${core:-/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so}
# program, goal (ours / Nestopia's), what it stands for
programs=(
  "bench_split 2.5 music, sprite-0 split, scrolling (board 0)"
  "bench_split_vs 2.5 the same on the VS. board"
  "bench_idle 2.5 the same idling in JMP * under NMI, a split timed by DEX/BNE"
  "bench_poll 2.5 the same without NMI: PPUSTATUS polls for the blank and the hit"
  "bench_mmc3 2.5 music, scanline IRQ every 8 lines (MMC3)"
  "ppu_bench 3 quiet: sprites and scrolling, no sound"
  "bench_raster 2.5 music, PPU register writes on every line (board 0)"
  "bench_raster_mmc3 2.5 the same with a scanline IRQ every 12 lines (MMC3)"
)
# The game-shaped program, interpreted, where the build made it.
[ -e "$roms/game_shape.nes" ] && programs+=("game_shape 3 the game-shaped program (interpreted)")
mean_goal=3.5                   # the geometric mean of the ratios
for f in "$run" "$host" "$core"; do
  [ -e "$f" ] || { echo "bench: missing $f (build the targets quill-run, retro-bench and roms)" >&2; exit 1; }
done
for p in "${programs[@]}"; do
  set -- $p
  [ -e "$roms/$1.nes" ] || { echo "bench: missing $roms/$1.nes (build the target roms)" >&2; exit 1; }
done
pin=""
command -v taskset >/dev/null && pin="taskset -c ${BENCH_CPU:-0}"
# The core may want to write its database or saves: give it a scratch folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fps_of() { sed -n 's/^fps: //p'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 > b + 0) ? a : b }'; }
ours() { $pin "$run" --frames "$frames" "$@" | fps_of; }
theirs() { (cd "$scratch" && $pin "$host" "$core" "$1" "$frames" | fps_of); }
# The interpreter's share of one run of ours, from perf's samples by function.
share() {
  command -v perf >/dev/null || { echo -; return; }
  $pin perf record -q -F 4999 -o "$scratch/perf.data" "$run" --frames "$frames" "$1" >/dev/null 2>&1 \
    || { echo -; return; }
  perf report -i "$scratch/perf.data" --stdio --sort symbol 2>/dev/null | awk '
    /^ *[0-9.]+%/ {
      p = $1 + 0; total += p
      for (i = 2; i < NF; i++) if ($i == "[.]") { s = $(i + 1); break }
      if (s ~ /^(cpu_|idle_|mem_|after_back|port_)/) mine += p
    }
    END { if (total > 0) printf "%.0f%%", 100 * mine / total; else print "-" }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $frames frames, best of $repeats"
printf '%-17s %10s %10s %7s %5s %6s  %s\n' program quill-run nestopia ratio goal interp workload
logs=0 count=0
for p in "${programs[@]}"; do
  set -- $p
  name=$1 goal=$2
  shift 2
  a=0 b=0
  for ((i = 0; i < repeats; i++)); do
    a=$(best "$a" "$(ours "$roms/$name.nes")")
    b=$(best "$b" "$(theirs "$roms/$name.nes")")
  done
  awk -v n="$name" -v a="$a" -v b="$b" -v g="$goal" -v w="$*" -v s="$(share "$roms/$name.nes")" \
    'BEGIN { printf "%-17s %10.1f %10.1f %7.2f %5.2f %6s  %s\n", n, a, b, a / b, g, s, w }'
  [ "$name" = game_shape ] && continue
  logs=$(awk -v l="$logs" -v a="$a" -v b="$b" 'BEGIN { print l + log(a / b) }')
  count=$((count + 1))
done
awk -v l="$logs" -v n="$count" -v g="$mean_goal" \
  'BEGIN { printf "%-17s %10s %10s %7.2f %5.2f\n", "geometric mean", "", "", exp(l / n), g }'

# Native code exists for the test cartridge in this build, and for the
# game-shaped program in the second tree that translates it (BENCH_GAME_TREE,
# default BUILD_DIR/game-tree); its quill-run is built there when missing.
echo
printf '%-16s %10s %10s %7s %5s\n' program interp native ratio goal
natives=("$run:$roms/testcart.nes")
shape=$roms/game_shape.nes
tree=${BENCH_GAME_TREE:-$build/game-tree}
if [ -e "$shape" ] && [ -e "$tree/build.ninja" ]; then
  [ -e "$tree/tools/quill-run/quill-run" ] || cmake --build "$tree" --target quill-run >/dev/null
  natives+=("$tree/tools/quill-run/quill-run:$shape")
fi
for entry in "${natives[@]}"; do
  run=${entry%%:*} image=${entry#*:}
  name=$(basename "$image" .nes)
  if ! "$run" --native --frames 1 "$image" >/dev/null 2>&1; then
    printf '%-16s %s\n' "$name" "(this build has no native code for it)"
    continue
  fi
  a=0 b=0
  for ((i = 0; i < repeats; i++)); do
    a=$(best "$a" "$(ours "$image")")
    b=$(best "$b" "$(ours --native "$image")")
  done
  awk -v n="$name" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-16s %10.1f %10.1f %7.2f %5.2f\n", n, a, b, b / a, 1.5 }'
done
[ ${#natives[@]} -gt 1 ] || printf '%-16s %s\n' game_shape "(no second tree with its native code)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
