; The synthetic arcade dump as a show for the program's remake pictures: a title, an
; intermission and the scrolling level with its status bar, drawn by the PPU (see
; remake_show.inc); everything else is remake_arcade.s.
SHOW = 1
.include "remake_arcade.s"
