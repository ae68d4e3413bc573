#!/usr/bin/env bash
# Pictures of what a player meets first, for comparing two builds of the program:
#   menu_shots.sh QUILLPORT TESTCART_INTERP TESTCART_NES OUT_DIR PREFIX
# QUILLPORT is the desktop program, TESTCART_INTERP the program that knows the test
# cartridge but runs it on the interpreter. Each picture is OUT_DIR/PREFIX-NAME.png; each
# run is in a scratch folder of its own on a private 1920x1080 display.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 QUILLPORT TESTCART_INTERP TESTCART_NES OUT_DIR PREFIX" >&2; exit 2; }
prog=$(realpath "$1"); interp=$(realpath "$2"); cart=$(realpath "$3"); out=$4; prefix=$5
here=$(cd "$(dirname "$0")" && pwd)
xvfb="$here/../../tests/xvfb_exec.sh"
mkdir -p "$out"
out=$(realpath "$out")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

scratch() { d=$(mktemp -d /tmp/quill_shots.XXXXXX); cp "$1" "$d/quillport"; echo "$d"; }

# ui NAME PROGRAM SETTINGS TAB [ARGS...]: the menu on a tab, as the program draws it.
ui() {
  local name=$1 p=$2 settings=$3 tab=$4; shift 4
  local d; d=$(scratch "$p")
  printf '%b' "$settings" > "$d/quillport.ini"
  (cd "$d" && "$xvfb" -s "-screen 0 1920x1080x24" ./quillport "$@" --ui-shot "$out/$prefix-$name.png" "$tab" 30 \
     > "$d/out.txt" 2>&1) || { echo "menu_shots: $name failed:"; cat "$d/out.txt"; }
  rm -rf "$d"
}

# screen NAME PROGRAM SETTINGS: the whole screen two seconds after the program started.
screen() {
  local name=$1 p=$2 settings=$3
  local d; d=$(scratch "$p")
  printf '%b' "$settings" > "$d/quillport.ini"
  cat > "$d/run.sh" <<'INNER'
#!/usr/bin/env bash
cd "$1"; ./quillport > out.txt 2>&1 & pid=$!
sleep 2.5; import -window root "$2"; kill $pid; wait $pid 2>/dev/null || true
INNER
  chmod +x "$d/run.sh"
  "$xvfb" -s "-screen 0 1920x1080x24" "$d/run.sh" "$d" "$out/$prefix-$name.png" || echo "menu_shots: $name failed"
  rm -rf "$d"
}

# Lines that fit: the interpreter's status at the smallest 4:3 window and the hint at a
# 720-line window.
ui status-smallest-4x3 "$interp" 'window_size=1\naspect=1\noverscan=1\n' 0 "$cart"
ui hint-720-lines "$interp" 'resolution=960x720\naspect=1\n' 0 "$cart"
# Windows that fit: sizes from the settings file larger than the screen.
screen resolution-3840x2160 "$prog" 'resolution=3840x2160\n'
screen resolution-16384x16384 "$prog" 'resolution=16384x16384\n'
# Failures that say why: a file too small on the command line, a remembered dump that has
# gone (while the folder holds a file that is no dump), and no sound.
tiny=$(mktemp -d /tmp/quill_shots_files.XXXXXX)
printf 'NES\032' > "$tiny/tiny.nes"
ui bad-file-command-line "$prog" '' 5 "$tiny/tiny.nes"
d=$(scratch "$prog")
printf 'rom=%s/gone/remembered.nes\n' "$tiny" > "$d/quillport.ini"
printf 'xyz' > "$d/decoy.nes"
(cd "$d" && "$xvfb" -s "-screen 0 1920x1080x24" ./quillport --ui-shot "$out/$prefix-remembered-dump-gone.png" 5 \
   > "$d/out.txt" 2>&1) || { echo "menu_shots: remembered-dump-gone failed:"; cat "$d/out.txt"; }
rm -rf "$d"
SDL_AUDIODRIVER=quill-no-such-driver ui no-sound "$prog" '' 2
rm -rf "$tiny"
ls "$out"/"$prefix"-*.png
