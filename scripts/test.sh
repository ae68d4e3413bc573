#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
cd "$here/../build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
