#!/bin/sh
# run_mode.sh PROGRAM EXPECTED_EXIT_CODE REQUIRED_REGEX [ARGS...]
# Runs a scratch copy of the program (start-up writes into the program's folder) in a
# folder of its own under a private Xvfb, and checks its exit code and its output.
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
expect=$2
require=$3
shift 3
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_mode.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/" || exit 1
name=$(basename "$prog")
cd "$dir" || exit 1
SDL_AUDIODRIVER=dummy timeout 120 "$here/../xvfb_exec.sh" -s "-screen 0 1280x1024x24" "./$name" "$@" >"$dir/out.txt" 2>&1
rc=$?
cat "$dir/out.txt"
echo "exit code $rc (expected $expect)"
[ "$rc" -eq "$expect" ] || exit 1
grep -Eq "$require" "$dir/out.txt" || { echo "missing: $require"; exit 1; }
exit 0
