#!/usr/bin/env bash
# play_test.sh SOURCE_DIR: scripts/play.sh as a player runs it, on a scratch tree whose
# installer and build stand in for the real ones (the build records its arguments, prints
# a build's worth of lines, and translates a dump or refuses it as the translator does).
# What the terminal shows, what is kept in the log, and which dump each build is given.
# Last, the arguments play.sh gives the build are tried on the real project's configure:
# CMake must use every variable it is given.
set -u
src=$1
t=$(mktemp -d "${TMPDIR:-/tmp}/quill_play.XXXXXX") || exit 1
trap 'rm -rf "$t"' EXIT
fail=0
no() { echo "FAIL: $*"; fail=1; }
mkdir -p "$t/tree/scripts" "$t/dumps"
cp "$src/scripts/play.sh" "$t/tree/scripts/"
cat >"$t/tree/scripts/install-deps.sh" <<'X'
#!/usr/bin/env bash
for i in $(seq 1 40); do echo "Selecting previously unselected package $i"; done
X
cat >"$t/tree/scripts/build.sh" <<'X'
#!/usr/bin/env bash
# Records its arguments; translates QUILL_DUMP unless the file says BAD.
here="$(cd "$(dirname "$0")/.." && pwd)"
echo "$*" >>"$here/build-args.txt"
mkdir -p "$here/build/shell"
for i in $(seq 1 640); do echo "[$i/640] Building CXX object native/part$i.cpp.o"; done
echo "CMake Warning: a warning of the build"
dump=""
for a in "$@"; do case $a in -DQUILL_DUMP=*) dump=${a#-DQUILL_DUMP=};; esac; done
if [ -n "$dump" ]; then
  if grep -q BAD "$dump"; then
    echo "recomp: $dump is not VS. Quillrun: it does not fit the routine map (\$8000 holds no reset routine)" >&2
    exit 1
  fi
  # A dump the map misses by one statement: the game, built without native code.
  fit="0 warnings"
  if grep -q OFF "$dump"; then
    fit="  warning: r_prg_8000_C2AE: 5 instructions stated, 4 found
1 warning"
    echo "recomp: $dump is VS. Quillrun, but 1 statement of the routine map does not fit it:" >&2
    echo "recomp:   r_prg_8000_C2AE: 5 instructions stated, 4 found" >&2
    echo "recomp: this build has no native code; the program plays the dump on the interpreter" >&2
  fi
  printf 'cross-check of %s against the routine map\nroutines: 261 found, 261 expected (261 named in the map)\n%s\n%s\n' \
    "$dump" "$(for i in $(seq 1 400); do echo "  r_prg_8000_$i: covered"; done)" "$fit" >"$here/build/native-crosscheck.txt"
else
  rm -f "$here/build/native-crosscheck.txt"
fi
printf '#!/bin/sh\necho "the program ran: $*"\n' >"$here/build/shell/quillport"
chmod +x "$here/build/shell/quillport"
X
chmod +x "$t/tree/scripts/"*.sh
echo "a dump" >"$t/dumps/game.nes"
echo "BAD dump" >"$t/dumps/wrong.nes"
game="$t/dumps/game.nes"

# run NAME ARGS...: play.sh's terminal output in $t/NAME.out, the build's arguments of
# this run in $t/NAME.args.
run() {
  local name=$1; shift
  : >"$t/tree/build-args.txt"
  (cd "$t" && bash tree/scripts/play.sh "$@") >"$t/$name.out" 2>&1 || no "$name: play.sh failed"
  cp "$t/tree/build-args.txt" "$t/$name.args"
  echo "--- $name: play.sh $*"; cat "$t/$name.out"
}
has() { grep -qF -- "$3" "$t/$1.$2" || no "$1: the $2 lacks: $3"; }
hasnt() { ! grep -qF -- "$3" "$t/$1.$2" || no "$1: the $2 holds: $3"; }
short() { [ "$(wc -l <"$t/$1.out")" -le "$2" ] || no "$1: more than $2 lines on the terminal"; }

run first dumps/game.nes
has first args "-DQUILL_DUMP=$game "
has first out "play: built with native code translated from $game"
has first out "routines: 261 found, 261 expected (261 named in the map); 0 warnings"
has first out "$t/tree/build/play.log"
has first out "the program ran: dumps/game.nes"
hasnt first out "Building CXX"
hasnt first out "CMake Warning"
hasnt first out "covered"
short first 5
grep -q "Building CXX object native/part640" "$t/tree/build/play.log" || no "first: the log lacks the build's lines"

run again
has again out "play: keeping the native code built from $game (the file is unchanged)"
has again args "-DQUILL_DUMP=$game "
has again out "built with native code translated from $game"
short again 5

echo "the same name, other bytes" >"$game"
run changed
has changed out "$game has changed since its native code was built: building without native code"
has changed args "-DQUILL_DUMP= "
has changed out "built without native code: the game runs on the interpreter"
short changed 4

run given_again dumps/game.nes
has given_again args "-DQUILL_DUMP=$game "
rm "$game"
run gone
has gone out "$game of the last native build is gone: building without native code"
has gone args "-DQUILL_DUMP= "

run refused dumps/wrong.nes
has refused out "could not translate $t/dumps/wrong.nes:"
has refused out "  recomp: $t/dumps/wrong.nes is not VS. Quillrun: it does not fit the routine map (\$8000 holds no reset routine)"
has refused out "built without native code: the game runs on the interpreter"
[ "$(cat "$t/refused.args")" = "$(printf -- '-DQUILL_DUMP=%s -DQUILL_TESTS=OFF\n-DQUILL_DUMP= -DQUILL_TESTS=OFF' "$t/dumps/wrong.nes")" ] \
  || no "refused: the builds were not the dump's and then one without: $(cat "$t/refused.args")"
short refused 6
run after_refused
has after_refused args "-DQUILL_DUMP= "
hasnt after_refused out "keeping"

# The game, but the routine map misses it by a statement: one build, which has no native
# code, and the statement that did not fit; a later run keeps no native code of it.
echo "OFF by one statement" >"$t/dumps/off.nes"
off="$t/dumps/off.nes"
run off dumps/off.nes
has off args "-DQUILL_DUMP=$off "
[ "$(wc -l <"$t/off.args")" -eq 1 ] || no "off: more than one build: $(cat "$t/off.args")"
has off out "play: the routine map does not fit $off exactly (1 warning of its cross-check), so no native code was built from it; what did not fit:"
has off out "  r_prg_8000_C2AE: 5 instructions stated, 4 found"
has off out "play: built without native code: the game runs on the interpreter"
hasnt off out "built with native code"
short off 5
run after_off
has after_off args "-DQUILL_DUMP= "
hasnt after_off out "keeping"

# The real configure with the arguments play.sh gives the build.
args=$(head -n 1 "$t/after_refused.args")
# shellcheck disable=SC2086
cmake -S "$src" -B "$t/configure" -G Ninja $args >"$t/configure.log" 2>&1 || { cat "$t/configure.log"; no "configure failed"; }
if grep -q "not used by the project" "$t/configure.log"; then
  grep -A4 "not used by the project" "$t/configure.log"
  no "the configure warns of a variable play.sh gives it"
fi
[ "$fail" = 0 ] && echo "play_test: all passed"
exit "$fail"
