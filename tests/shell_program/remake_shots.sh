#!/bin/sh
# remake_shots.sh PROGRAM SHOW_ROM REMAKE_IMAGE SLOW_IMAGE: game shots of a scratch copy of
# the program with the synthetic remake image, on the synthetic arcade show
# (remake_show.inc: the title until frame 120, the intermission until about 212, then the
# level), in exact pixels (3x, square, nearest, no overscan crop: picture pixel (x, y) is
# window pixel (3x, 3y)). Each picture must be the remake's, drawn with the image's own
# registers, characters and colours (remake_look.inc): backdrop #102163, font white
# #FFFFFF, the squares' colours, the intermission's cyan box and green sprite. With the
# slow image, whose routines each run close to their step limits, every shot must be the
# same picture, the first ones after the area start too.
command -v convert >/dev/null 2>&1 \
  || { echo "FAIL: ImageMagick is not installed (scripts/install-deps.sh installs it)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
rom=$2
image=$3
slow=$4
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_remake.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/" || exit 1
cd "$dir" || exit 1
printf 'window_size=3\nscaling=0\naspect=0\nfilter=0\noverscan=0\n' > quillport.ini
fail=0

# shot FRAME: the shot with each image; the slow image's must be the same picture.
shot() {
    for which in slow fast; do
        img=$image
        [ "$which" = slow ] && img=$slow
        SDL_AUDIODRIVER=dummy timeout 120 "$here/../xvfb_exec.sh" -s "-screen 0 1280x1024x24" "./$(basename "$prog")" \
            "$rom" --velmora "$img" --game-shot "$which$1.png" "$1" > out.txt 2>&1
        rc=$?
        [ "$rc" -eq 0 ] || { cat out.txt; echo "FAIL: frame $1: exit code $rc ($which image)"; exit 1; }
        [ "$(identify -format %wx%h "$which$1.png")" = 768x720 ] || { echo "FAIL: frame $1: not a 768x720 picture"; exit 1; }
    done
    mv "fast$1.png" "shot$1.png"
    d=$(compare -metric AE "shot$1.png" "slow$1.png" null: 2>&1)
    if [ "$d" = 0 ]; then echo "ok: frame $1: the same picture with the routines at their limits"; else echo "FAIL: frame $1: $d pixels differ with the routines at their limits"; fail=1; fi
}
# Pixels of a colour in a region of picture pixels (x, y, width, height) of a shot.
count() {
    convert "shot$1.png" -crop "$(($4 * 3))x$(($5 * 3))+$(($2 * 3))+$(($3 * 3))" +repage -format %c histogram:info:- \
        | grep -i "#$6 " | sed 's/:.*//; s/ //g' | head -1
}
# The colour most pixels of a region have.
most() {
    convert "shot$1.png" -crop "$(($4 * 3))x$(($5 * 3))+$(($2 * 3))+$(($3 * 3))" +repage -format %c histogram:info:- \
        | sort -rn | head -1 | sed 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/'
}
need() {  # need WHAT FRAME X Y W H COLOUR
    n=$(count "$2" "$3" "$4" "$5" "$6" "$7")
    if [ -n "$n" ] && [ "$n" -gt 0 ]; then echo "ok: frame $2: $1"; else echo "FAIL: frame $2: $1 (no #$7 at $3,$4 ${5}x$6)"; fail=1; fi
}
none() {  # none WHAT FRAME X Y W H COLOUR
    n=$(count "$2" "$3" "$4" "$5" "$6" "$7")
    if [ -z "$n" ]; then echo "ok: frame $2: $1"; else echo "FAIL: frame $2: $1 ($n pixels #$7 at $3,$4 ${5}x$6)"; fail=1; fi
}
backdrop() {  # backdrop FRAME X Y W H
    m=$(most "$1" "$2" "$3" "$4" "$5")
    if [ "$m" = 102163 ]; then echo "ok: frame $1: the remake's backdrop"; else echo "FAIL: frame $1: most pixels #$m, not the remake's backdrop #102163"; fail=1; fi
}
SQUARES="FF0000 00FF00 0000FF FFFF00 FF00FF 00FFFF FF8400 FF8494 7B7B7B 840000 008484"
squares() {  # squares FRAME: how many of the squares' colours the level area shows
    k=0
    for c in $SQUARES; do
        n=$(count "$1" 0 24 256 176 "$c")
        [ -n "$n" ] && k=$((k + 1))
    done
    echo "$k"
}

# The title (a text screen): "QUILLPORT" in the font at row 9, the logo's icons (tile $50,
# not a text tile: drawn in its own shaded colours) at rows 12-13, columns 12-19.
shot 60
backdrop 60 0 0 256 200
need "the title's text in the font's white" 60 88 72 72 8 FFFFFF
none "no white beside the title's text" 60 0 80 256 16 FFFFFF
n=$(convert shot60.png -crop "$((8 * 8 * 3))x$((16 * 3))+$((96 * 3))+$((96 * 3))" +repage -format %k info:)
if [ "$n" -ge 3 ]; then echo "ok: frame 60: the logo's icons in $n colours"; else echo "FAIL: frame 60: the logo shows $n colours"; fail=1; fi

# The intermission: the remake routine's box (character 5: cyan squares, rows 8-16,
# columns 6-25), "WORLD" at row 10, column 12, the green sprite at (100, 100).
shot 170
backdrop 170 0 0 256 200
need "the box's top row" 170 48 64 160 8 00FFFF
need "the box's left side" 170 48 72 8 64 00FFFF
none "nothing of the box outside it" 170 0 140 256 40 00FFFF
need "WORLD in the font's white" 170 96 80 40 8 FFFFFF
need "the routine's green sprite" 170 100 101 8 8 00FF00

# The level: the status bar (the arcade's rows 0-3 on BG3, in the font) over the level's
# squares, in the first pictures after the area start and later.
for f in 217 218 219 220 221 222 223 224 300; do
    shot "$f"
    need "the status bar's SCORE in the font's white" "$f" 24 8 40 8 FFFFFF
    need "the status bar's TIME in the font's white" "$f" 192 8 32 8 FFFFFF
    in_bar=0
    for c in $SQUARES; do
        [ -n "$(count "$f" 0 0 256 24 "$c")" ] && in_bar=$((in_bar + 1))
    done
    if [ "$in_bar" -eq 0 ]; then echo "ok: frame $f: no square in the status bar"; else echo "FAIL: frame $f: $in_bar of the squares' colours in the status bar"; fail=1; fi
    k=$(squares "$f")
    if [ "$k" -ge 8 ]; then echo "ok: frame $f: the level's squares in $k colours"; else echo "FAIL: frame $f: the level shows $k of the squares' colours"; fail=1; fi
    m=$(count "$f" 0 24 256 176 102163)
    if [ -n "$m" ]; then echo "ok: frame $f: the remake's backdrop between the squares"; else echo "FAIL: frame $f: no backdrop in the level"; fail=1; fi
done

[ "$fail" -eq 0 ] || exit 1
echo "remake pictures: all as they must be"
exit 0
