#!/usr/bin/env bash
# quill_run_test.sh QUILL_RUN ROM_DIR SCRATCH_DIR
set -uo pipefail
run=$1 roms=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE OUTFILE ARGS...: runs quill-run, checks its exit code, keeps stdout and stderr.
expect() {
  local want=$1 out=$2; shift 2
  "$run" "$@" >"$out" 2>"$out.err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "quill-run $* exited $got, not $want: $(cat "$out.err")"
}
has() { grep -qxF -- "$2" "$1" || fail "$1 lacks the line '$2': $(tr '\n' '|' <"$1")"; }
has_re() { grep -qxE -- "$2" "$1" || fail "$1 lacks a line matching '$2': $(tr '\n' '|' <"$1")"; }

# A test program with its result block: every line of the report, in order.
expect 0 "$scratch/ops" --frames 30 "$roms/cpu_ops.nes"
has "$scratch/ops" "frames: 30"
has_re "$scratch/ops" "seconds: [0-9]+\.[0-9]{3}"
has_re "$scratch/ops" "fps: [0-9]+\.[0-9]"
has_re "$scratch/ops" "samples: [1-9][0-9]*"
has_re "$scratch/ops" "picture: [0-9a-f]{16}"
has "$scratch/ops" 'status: $00'
has "$scratch/ops" "text: cpu ops ok"
order=$(sed 's/:.*//' "$scratch/ops" | tr '\n' ' ')
[ "$order" = "frames seconds fps samples picture status text " ] || fail "report order: $order"

# The default is 600 frames; the same run gives the same picture.
expect 0 "$scratch/default" "$roms/cpu_ops.nes"
has "$scratch/default" "frames: 600"
expect 0 "$scratch/again" --frames 600 "$roms/cpu_ops.nes"
[ "$(grep '^picture:' "$scratch/default")" = "$(grep '^picture:' "$scratch/again")" ] || fail "picture hash differs"

# Held buttons reach the program: the test cartridge's picture changes with input (it reads
# Start on the Select line, C, as the board wires it). It keeps no result block, so it
# prints no status or text.
expect 0 "$scratch/idle" --frames 300 "$roms/testcart.nes"
grep -q '^status:\|^text:' "$scratch/idle" && fail "status or text without a result block"
expect 0 "$scratch/pressed" --frames 300 --press 100-110:C --press 120-299:RA "$roms/testcart.nes"
[ "$(grep '^picture:' "$scratch/idle")" != "$(grep '^picture:' "$scratch/pressed")" ] || fail "--press had no effect"

# --native: the test cartridge has its unit and plays as interpreted; other images fail clearly.
expect 0 "$scratch/native" --native --frames 300 --press 100-110:C --press 120-299:RA "$roms/testcart.nes"
[ "$(grep '^picture:' "$scratch/native")" = "$(grep '^picture:' "$scratch/pressed")" ] || fail "native picture differs"
expect 1 "$scratch/nonative" --native --frames 5 "$roms/cpu_ops.nes"
grep -q "no native code" "$scratch/nonative.err" || fail "--native without a unit: $(cat "$scratch/nonative.err")"

# An image that cannot be loaded: exit 1, with the loader's message.
expect 1 "$scratch/missing" "$scratch/no-such.nes"
grep -q "could not load" "$scratch/missing.err" || fail "missing image: $(cat "$scratch/missing.err")"
printf 'not a dump' >"$scratch/junk.nes"
expect 1 "$scratch/junk" "$scratch/junk.nes"

# --png writes a PNG of the last picture; an unwritable path is reported.
expect 0 "$scratch/png" --frames 10 --png "$scratch/pic.png" "$roms/ppu_render.nes"
[ "$(head -c 8 "$scratch/pic.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG signature"
expect 1 "$scratch/nopng" --frames 1 --png "$scratch/no-such-folder/pic.png" "$roms/ppu_render.nes"

# Resets: a program that asks for one (status $81) gets it a short wait later, and after it
# finds the frame IRQ flag clear ("boot 2"); each --reset-at presses the button once more
# before that frame, and the program counts its boots.
expect 0 "$scratch/asked" --frames 40 "$roms/apu_reset.nes"
has "$scratch/asked" 'status: $00'
has "$scratch/asked" "text: apu reset ok, boot 2"
has "$scratch/asked" "resets: 1"
expect 0 "$scratch/resets" --frames 60 --reset-at 45 --reset-at 30 "$roms/apu_reset.nes"
has "$scratch/resets" "text: apu reset ok, boot 4"
has "$scratch/resets" "resets: 3"
# The request is answered once: after the reset the program keeps status $81 for 14 frames
# of its own before it writes its result.
expect 0 "$scratch/late" --frames 40 "$roms/reset_late.nes"
has "$scratch/late" 'status: $00'
has "$scratch/late" "text: reset late ok, boot 2"
has "$scratch/late" "resets: 1"
expect 0 "$scratch/noreset" --frames 2 "$roms/apu_reset.nes"
has "$scratch/noreset" 'status: $80'
grep -q '^resets:' "$scratch/noreset" && fail "a reset nobody asked for"

# Bad arguments.
expect 2 "$scratch/u1" --frames x "$roms/cpu_ops.nes"
expect 2 "$scratch/u2" --press 5-1:A "$roms/cpu_ops.nes"
expect 2 "$scratch/u3" --press 1-5:Q "$roms/cpu_ops.nes"
expect 2 "$scratch/u4" --bogus "$roms/cpu_ops.nes"
expect 2 "$scratch/u6" --reset-at -1 "$roms/cpu_ops.nes"
expect 2 "$scratch/u7" --reset-at "$roms/cpu_ops.nes"
expect 2 "$scratch/u5"

[ "$failures" -eq 0 ] && echo "quill-run: all checks passed"
exit $((failures > 0))
