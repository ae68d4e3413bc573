// Text screens: the arcade's name table in the remake's font and colours.
#include "remake/velmora_draw.h"

int draw_text_screen(uint32_t*, int, int, int, int, int) { return 0; }
