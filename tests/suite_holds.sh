#!/usr/bin/env bash
# The tests that need a tool of their own (Xvfb, xdotool, ImageMagick, clang, python3)
# belong to every build: where one of them is missing from the build's list, as when a
# configure step leaves it out for want of its tool, this test fails naming it.
#   suite_holds.sh CTEST BUILD-DIR NAME...
set -uo pipefail
ctest="$1" build="$2"
shift 2
list=$("$ctest" --test-dir "$build" -N 2>&1) || { echo "FAILED: ctest cannot list the tests of $build"; echo "$list"; exit 1; }
status=0
for name in "$@"; do
  if grep -qE "Test +#[0-9]+: $name\$" <<<"$list"; then
    echo "present: $name"
  else
    echo "FAILED: the test $name is not part of this build"
    status=1
  fi
done
exit $status
