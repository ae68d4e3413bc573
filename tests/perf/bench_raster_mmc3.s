; The same program on the MMC3, with a scanline IRQ every 12 lines.
MMC3_BOARD = 1
.include "bench_raster.s"
