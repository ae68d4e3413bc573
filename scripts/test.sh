#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
# The tests run on a tree without a dump; it builds the game-shaped program as the dump of
# a second tree (build/game-tree) for the game's own tests.
"$here/build.sh" -DQUILL_DUMP= -DQUILL_TESTS=ON -DQUILL_GAME_TREE=ON
cd "$here/../build"
# Every test has what it needs here: a skipped test fails.
export QUILL_NO_SKIP=1
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
