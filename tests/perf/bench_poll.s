; The plain-board benchmark game without NMI: the main loop polls PPUSTATUS
; for the vertical blank and then does the frame's work.
POLL_VBL = 1
.include "bench_split.s"
