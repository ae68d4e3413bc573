#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
cd "$here/../build"
# Every test has what it needs here: a skipped test fails.
export QUILL_NO_SKIP=1
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
