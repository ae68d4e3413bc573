#!/bin/sh
# state_shot.sh PROGRAM ROM STATES state|poweron [-known]: a game shot of 10 frames, on a
# scratch copy of the program at 1x with square pixels, no filter, shader or crop, so the
# window is the picture itself. With "state" the shot follows --state-load of
# STATES/good.state and must show STATES/good-10.png, the picture of those 10 frames run
# from that state (written with it by shell2_make_states); with "poweron" it follows the
# power-on and must show STATES/poweron-10.png. -known takes the pictures in the colours of
# a known arcade dump (good-10-known.png ...). Only the rows above the on-screen message at
# the bottom count; the two pictures must differ, so a shot of the wrong one fails.
command -v compare >/dev/null 2>&1 \
  || { echo "FAIL: ImageMagick is not installed (scripts/install-deps.sh installs it)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
rom=$2
states=$3
what=$4
kind=${5:-}
case "$what" in
  state) want=good-10$kind.png other=poweron-10$kind.png load="--state-load $states/good.state" ;;
  poweron) want=poweron-10$kind.png other=good-10$kind.png load="" ;;
  *) echo "FAIL: state_shot.sh: say state or poweron, not '$what'"; exit 1 ;;
esac
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_stateshot.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/" || exit 1
cd "$dir" || exit 1
printf 'window_size=1\naspect=0\nfilter=0\nshader=0\noverscan=0\n' > quillport.ini
# $load is one option and a path without blanks, or nothing.
# shellcheck disable=SC2086
SDL_AUDIODRIVER=dummy timeout 120 "$here/../xvfb_exec.sh" "./$(basename "$prog")" "$rom" --game-shot shot.png 10 \
    $load > out.txt 2>&1
rc=$?
cat out.txt
[ "$rc" -eq 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
grep -q '^game-shot: wrote' out.txt || { echo "FAIL: no picture written"; exit 1; }
# The rows above the message box (it starts near line 205 at 1x).
differing() { compare -metric AE "$1[256x192+0+0]" "$2[256x192+0+0]" null: 2>&1; }
[ "$(identify -format %wx%h shot.png)" = 256x240 ] || { echo "FAIL: the shot is not the 256x240 picture"; exit 1; }
apart=$(differing "$states/$want" "$states/$other")
echo "$want and $other differ in $apart pixels"
[ "$apart" != 0 ] || { echo "FAIL: the fixture cannot tell the state from a power-on"; exit 1; }
off=$(differing shot.png "$states/$want")
echo "the shot differs from $want in $off pixels"
[ "$off" = 0 ] || { echo "FAIL: the shot is not $want"; exit 1; }
exit 0
