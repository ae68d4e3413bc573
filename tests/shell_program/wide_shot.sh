#!/bin/sh
# wide_shot.sh PROGRAM ROM ASPECT EXPECT: a game shot of a scratch copy of the program in a
# wide aspect (2 16:9, 3 16:10). EXPECT "level": both bands beside the 256-pixel picture show
# more than one colour (the level is drawn there); "fill": each band is one colour (the band
# fill of a dump the widescreen view does not know).
command -v convert >/dev/null 2>&1 \
  || { echo "FAIL: ImageMagick is not installed (scripts/install-deps.sh installs it)"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
prog=$1
rom=$2
aspect=$3
expect=$4
dir=$(mktemp -d "${TMPDIR:-/tmp}/quill_wide.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
cp "$prog" "$dir/" || exit 1
cd "$dir" || exit 1
printf 'window_size=3\naspect=%s\n' "$aspect" > quillport.ini
SDL_AUDIODRIVER=dummy timeout 120 "$here/../xvfb_exec.sh" "./$(basename "$prog")" "$rom" --game-shot shot.png 400 \
    > out.txt 2>&1
rc=$?
cat out.txt
[ "$rc" -eq 0 ] || { echo "FAIL: exit code $rc"; exit 1; }
w=$(identify -format %w shot.png) || exit 1
# The bands are at least 16 NES pixels (48 window pixels) wide at 3x; the rows skip the
# cropped overscan and the on-screen message at the bottom.
left=$(convert shot.png -crop "30x560+0+40" +repage -format %k info:)
right=$(convert shot.png -crop "30x560+$((w - 30))+40" +repage -format %k info:)
echo "picture ${w} wide; colours in the left band ${left}, in the right band ${right}"
if [ "$expect" = level ]; then
    [ "$left" -gt 1 ] && [ "$right" -gt 1 ] || { echo "FAIL: a band holds only one colour"; exit 1; }
else
    [ "$left" -eq 1 ] && [ "$right" -eq 1 ] || { echo "FAIL: a band holds more than the fill colour"; exit 1; }
fi
exit 0
