#!/usr/bin/env bash
# Installs, builds and runs the program: scripts/play.sh [DUMP]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
exec "$here/../build/shell/quillport" "$@"
