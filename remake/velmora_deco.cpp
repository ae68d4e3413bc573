// Column decorations. Stand-in: the column as the remake's column code left it.
#include "remake/velmora_internal.h"
#include <cstring>

void decorate(uint8_t out[13], const uint8_t* const window[7], int kind, int column) {
    (void)kind;
    (void)column;
    if (window[3]) memcpy(out, window[3], 13);
    else memset(out, 0, 13);
}
