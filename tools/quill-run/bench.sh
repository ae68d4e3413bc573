#!/usr/bin/env bash
# Frame rate of our interpreter against Debian's Nestopia libretro core on the
# same sprite-heavy test program, one core each, headless.
#   tools/quill-run/bench.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
frames=${2:-3000}
image=$build/roms/ppu_bench.nes
core=$(dpkg -L libretro-nestopia 2>/dev/null | grep 'nestopia_libretro\.so$' | head -n1 || true)
core=${core:-/usr/lib/x86_64-linux-gnu/libretro/nestopia_libretro.so}
for f in "$build/tools/quill-run/quill-run" "$build/tools/libretro-host/retro-bench" "$image" "$core"; do
  [ -e "$f" ] || { echo "bench: missing $f (build the targets quill-run, retro-bench and roms)" >&2; exit 1; }
done
pin=""
command -v taskset >/dev/null && pin="taskset -c 0"
ours=$($pin "$build/tools/quill-run/quill-run" --frames "$frames" "$image" | sed -n 's/^fps: //p')
# The core may want to write its database or saves: give it a scratch folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
theirs=$(cd "$scratch" && $pin "$build/tools/libretro-host/retro-bench" "$core" "$image" "$frames" | sed -n 's/^fps: //p')
echo "quill-run: $ours fps"
echo "nestopia:  $theirs fps"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio: %.2f (goal 1.50)\n", a / b }'
