#!/bin/sh
# keyboard_walk.sh PROGRAM ROM: a player's keys (through the X server's test extension) on
# a scratch copy of the program: start a game, save, play on, load, change the slot, open
# the menu and quit from it. Run under xvfb_exec.sh. A loaded machine may take seconds to show the window
# or to quit: both are waited for up to 30 s, against a hang only.
command -v xdotool >/dev/null 2>&1 \
  || { echo "FAIL: xdotool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
prog=$1
rom=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_walk.XXXXXX") || exit 1
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
cp "$prog" "$dir/" || exit 1
cd "$dir" || exit 1
printf 'window_size=2\n' > quillport.ini
SDL_AUDIODRIVER=dummy "./$(basename "$prog")" "$rom" > out.txt 2>&1 &
pid=$!
wid=
for i in $(seq 300); do
    wid=$(xdotool search --name "VS. Quillrun" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window"; cat out.txt; exit 1; }
sleep 0.5
xdotool mousemove --window "$wid" 2 2
key() { xdotool key --delay 100 "$@"; sleep 0.4; }
key Return Return
xdotool keydown Right; sleep 0.5; xdotool keyup Right
key F5
xdotool keydown Left; sleep 0.5; xdotool keyup Left
key F8
key F7
key Escape
key Down Down Down Down Down Down Return
for i in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "the program did not quit from its menu"; cat out.txt; exit 1; fi
wait "$pid"
rc=$?
pid=
cat out.txt
fail=0
for want in "State saved to slot 1" "State loaded from slot 1" "Save state slot 2 (empty)"; do
    grep -q "$want" out.txt || { echo "missing: $want"; fail=1; }
done
size=$(wc -c < saves/shell2_board.state1 2>/dev/null)
[ "$size" = 24096 ] || { echo "slot 1 holds ${size:-nothing}"; fail=1; }
grep -q '^state_slot=2 ' quillport.ini || { echo "the slot was not remembered"; fail=1; }
[ "$rc" -eq 0 ] || { echo "exit code $rc"; fail=1; }
exit $fail
