// The title banner and the intermission screen, drawn by the remake's own code.
#include "remake/velmora_draw.h"

inter_state inter = {-1, 0};
int32_t vm_title_state;
uint16_t vm_title[1024];
uint16_t vs_banner[11][22];
int32_t v_state;
uint8_t v_lower[4][64];

void build_intermission() {}
void build_vm_title() {}
int nt_has(int) { return 0; }
int banner_column(int) { return 0; }
void make_v() {}
int draw_intermission(uint32_t*, int, int, int, int, int) { return 0; }
void banner_overlay() {}
