; The same program on the VS. System board.
VS_BOARD = 1
.include "bench_split.s"
