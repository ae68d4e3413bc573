// Stand-in until the widescreen view is built: no bands, no walk. The game's own picture
// is placed in the middle of the wide space and the bands hold the backdrop colour.
#include "widescreen/widescreen.h"
#include "core/ppu.h"
#include "core/sys.h"
#include <cstring>

int32_t widescreen_walk;

void engine_hook(uint16_t) {}
void bandwalk_patch(uint16_t) {}

void bandwalk_attach(int) {
    if (sys.patch_hook == bandwalk_patch) sys.patch_hook = nullptr;
}

void widescreen_attach() {
    if (sys.pc_hook == engine_hook) sys.pc_hook = nullptr;
    bandwalk_attach(0);
}

int widescreen_render(uint8_t* pixels, uint8_t* line_masks, int x0, int y0, int width, int height) {
    uint8_t fill = ppu.palette[0] & 63;
    for (int r = 0; r < height; r++) {
        int line = y0 + r;
        uint8_t* row = pixels + (size_t)r * width;
        memset(row, fill, width);
        if (line < 0 || line >= 240) {
            line_masks[r] = 0;
            continue;
        }
        line_masks[r] = ppu.line_mask[line];
        for (int c = 0; c < width; c++) {
            int col = x0 + c - 128;
            if (col >= 0 && col < 256) row[c] = ppu.framebuffer[line * 256 + col];
        }
    }
    return 0;
}

int widescreen_visible_width(int lines, double pixel_aspect, double display_aspect) {
    int w = (int)(lines * display_aspect / pixel_aspect + 0.5);
    return w < 256 ? 256 : w > 512 ? 512 : w;
}
