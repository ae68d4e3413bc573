; The plain-board benchmark game with a JMP to itself for its main loop, the
; whole frame's work in the NMI handler, as many games idle, and a split timed
; by a delay loop.
IDLE_JMP = 1
.include "bench_split.s"
