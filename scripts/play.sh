#!/usr/bin/env bash
# Installs, builds and runs the program: scripts/play.sh [DUMP]
# Given your dump (an .nes, a zip holding one, or MAME's set), the build also
# translates its program into native code and records its identity (see README);
# without one the program opens at its menu.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
# Only the program: no tests, no second tree.
play_build=(-DQUILL_TESTS=OFF -DQUILL_GAME_TREE=OFF)
dump=""
if [ $# -gt 0 ] && [ -f "$1" ]; then dump="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; fi
if [ -n "$dump" ]; then
  if ! "$here/build.sh" -DQUILL_DUMP="$dump" "${play_build[@]}"; then
    echo "play: could not translate $dump; building without native code" >&2
    "$here/build.sh" -DQUILL_DUMP= "${play_build[@]}"
  fi
else
  "$here/build.sh" -DQUILL_DUMP= "${play_build[@]}"
fi
exec "$here/../build/shell/quillport" "$@"
