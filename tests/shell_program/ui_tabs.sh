#!/bin/sh
# ui_tabs.sh PROGRAM ROM REFS [--record]: --ui-shot of every tab of the menu (0-6, and 9,
# which shows the Play tab) on a scratch copy of the program at 1x, no game frames run.
# Each tab's picture must differ from every other tab's, tab 9's must be tab 0's, and
# tabs 0-5 must match their references REFS/tabN.png (the Updates tab is left out there:
# its text depends on the network). When the menu is changed on purpose, look at the new
# pictures and re-record them: tests/shell_program/ui_tabs.sh build/tests/shell_program/
# quillport_board_native build/roms/shell2_board.nes tests/shell_program/ui_tabs --record
command -v compare >/dev/null 2>&1 \
  || { echo "FAIL: ImageMagick is not installed (scripts/install-deps.sh installs it)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
rom=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
refs=$(cd "$3" && pwd) || exit 1
record=${4:-}
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_tabs.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/" || exit 1
cd "$dir" || exit 1
printf 'window_size=1\naspect=0\nfilter=0\nshader=0\noverscan=0\n' > quillport.ini
fail=0
for tab in 0 1 2 3 4 5 6 9; do
  SDL_AUDIODRIVER=dummy timeout 60 "$here/../xvfb_exec.sh" "./$(basename "$prog")" "$rom" --ui-shot "tab$tab.png" $tab \
      > "out$tab.txt" 2>&1
  rc=$?
  grep -q "^ui-shot: wrote" "out$tab.txt" && [ "$rc" -eq 0 ] \
    || { cat "out$tab.txt"; echo "FAIL: tab $tab: exit code $rc, no picture"; exit 1; }
done
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
for a in 0 1 2 3 4 5 6; do
  for b in 0 1 2 3 4 5 6; do
    [ "$a" -lt "$b" ] || continue
    [ "$(differing "tab$a.png" "tab$b.png")" != 0 ] || { echo "FAIL: tabs $a and $b draw the same picture"; fail=1; }
  done
done
[ "$(differing tab9.png tab0.png)" = 0 ] || { echo "FAIL: tab 9 does not show the Play tab"; fail=1; }
for tab in 0 1 2 3 4 5; do
  if [ "$record" = --record ]; then
    convert "tab$tab.png" -define png:compression-level=9 "$refs/tab$tab.png" && echo "recorded $refs/tab$tab.png"
    continue
  fi
  [ -f "$refs/tab$tab.png" ] || { echo "FAIL: no reference $refs/tab$tab.png"; fail=1; continue; }
  off=$(differing "tab$tab.png" "$refs/tab$tab.png")
  echo "tab $tab: $off pixels differ from its reference"
  if [ "$off" != 0 ]; then
    cp "tab$tab.png" "${TMPDIR:-/tmp}/quill_tab$tab-got.png"
    echo "FAIL: tab $tab is not its reference (the picture drawn: ${TMPDIR:-/tmp}/quill_tab$tab-got.png)"
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "ui-tabs: every tab drawn, each its own picture"
exit $fail
