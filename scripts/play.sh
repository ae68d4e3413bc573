#!/usr/bin/env bash
# Installs, builds and runs the program: scripts/play.sh [DUMP]
# Given your dump (an .nes, a zip holding one, or MAME's set), the build also translates
# its program into native code and records its identity (see README). Run again without a
# dump, it keeps the native code of the dump it was last given while that file is
# unchanged; without either the game runs on the interpreter, and without a dump the
# program opens at its menu. The terminal gets what was built, the cross-check's summary
# and why a file was refused; everything the installer and the build print goes to
# build/play.log.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$here/.." && pwd)/build"
log="$build/play.log"
stamp="$build/play-dump.txt"   # "SHA-256 PATH" of the dump the native code was built from
mkdir -p "$build"
: >"$log"
say() { echo "play: $*"; }
sum_of() { sha256sum <"$1" | cut -d' ' -f1; }
# The build's last lines, when it failed for a reason of its own.
failed() { say "the build failed (the whole log: $log); its last lines:"; tail -n 15 "$log" >&2; exit 1; }

dump=""
if [ $# -gt 0 ] && [ -f "$1" ]; then dump="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; fi
if [ -z "$dump" ] && [ -f "$stamp" ]; then
  read -r last_sum last_dump <"$stamp" || true
  if [ -z "${last_dump:-}" ] || [ ! -f "$last_dump" ]; then
    say "${last_dump:-the dump} of the last native build is gone: building without native code"
  elif [ "$(sum_of "$last_dump")" != "$last_sum" ]; then
    say "$last_dump has changed since its native code was built: building without native code" \
        "(scripts/play.sh $last_dump translates it again)"
  else
    dump=$last_dump
    say "keeping the native code built from $dump (the file is unchanged)"
  fi
fi

say "installing what is needed and building (the details go to $log)"
"$here/install-deps.sh" >>"$log" 2>&1 || { say "could not install what the build needs"; failed; }
# Only the program: no tests, no second tree.
build_with() { "$here/build.sh" -DQUILL_DUMP="$1" -DQUILL_TESTS=OFF >>"$log" 2>&1; }
native=0
if [ -n "$dump" ]; then
  if build_with "$dump"; then
    native=1
  else
    say "could not translate $dump:"
    grep -E '^recomp: .*(is not|error|cannot)' "$log" | sed 's/^/  /' || true
    say "building without native code"
  fi
fi
report="$build/native-crosscheck.txt"
# The game, but the routine map does not fit it exactly: the build has no native code. The
# cross-check says so (the translator's own lines are not printed by a build that is up
# to date).
if [ "$native" = 1 ] && [ -f "$report" ] && [ "$(tail -n 1 "$report")" != "0 warnings" ]; then
  rm -f "$stamp"
  say "the routine map does not fit $dump exactly ($(tail -n 1 "$report") of its cross-check), so no native" \
      "code was built from it; what did not fit:"
  { grep '^  warning: ' "$report" || true; } | sed 's/^  warning: /  /'
  say "built without native code: the game runs on the interpreter (the cross-check: $report)"
elif [ "$native" = 1 ]; then
  echo "$(sum_of "$dump") $dump" >"$stamp"
  say "built with native code translated from $dump"
  if [ -f "$report" ]; then
    say "cross-check against the routine map: $(grep -m1 '^routines:' "$report"); $(tail -n 1 "$report") ($report)"
  fi
  # What the translator says to a player (a MAME set is known only once its .nes was seen).
  grep -E '^recomp: (.*is a MAME set|warning:)' "$log" | sed 's/^/  /' || true
else
  rm -f "$stamp"
  build_with "" || failed
  say "built without native code: the game runs on the interpreter"
fi
exec "$build/shell/quillport" "$@"
