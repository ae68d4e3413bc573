; The same program on the VS. System board.
VS_BOARD = 1
.include "state_render.s"
