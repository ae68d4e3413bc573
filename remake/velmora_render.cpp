// The remake frame renderer. Stand-in: nothing is drawn yet, so the shell draws the arcade
// picture.
#include "remake/velmora_internal.h"

uint8_t velmora_enabled = 1;

int velmora_render(uint32_t* argb, int pitch, int left, int first_line, int width, int height) {
    (void)argb;
    (void)pitch;
    (void)left;
    (void)first_line;
    (void)width;
    (void)height;
    return 0;
}
