// The remake picture: sprite conversion, special objects, the frame renderer, column
// decorations, the title banner and intermission, HUD and back layers, text screens and
// the left band's previous page. Built on the shared records of velmora_internal.h.
#pragma once
#include <cstdint>
#include "remake/velmora_internal.h"

// ---- sprite conversion ----------------------------------------------------------------------

// Class of each arcade sprite-table entry in the last build_sprites call.
enum { OWN_NONE = 0, OWN_PLAYER = 1, OWN_ENEMY = 2, OWN_OTHER = 3, OWN_BLOCK = 4, OWN_ENDING = 5 };
extern uint8_t owner[64];
// Player: index 0-7; enemy: index x 16 + slot; block: index x 16 + block; ending: index x 16 + pair.
extern uint8_t owner_slot[64];
extern int32_t owner_player_x;
// Special kind drawn per enemy slot in the last level picture.
extern uint8_t picture_kind[6];

// The arcade's sprite palette 0-3 to the remake's.
extern const uint8_t pal_default[4];

// Rebuilds p's sprite list from a 256-byte arcade sprite table (see velmora_sprites.cpp).
void build_sprites(snesppu_state* p, const uint8_t* ram_image, int rotation, int text, const uint8_t* oam,
                   int32_t x_ofs, const uint8_t* other, int side);
// Text screens: marks the player's eight entries of ppu.oam; the player frame's row offset or -1.
int screen_owners();
int sprite_shown(const uint8_t* table, int i, int32_t x_ofs, const uint8_t* other, int side);
// Fixed replacements for single arcade tiles: -1 no rule, 0 drop, 1 converted (palette in *pal).
int misc_sprite(snesppu_sprite* s, uint8_t tile, uint8_t attr, int* pal);
// Appends a sprite while the list has room (192).
void push_sprite(snesppu_state* p, int x, int y, int tile, int attr, int large);

// ---- special objects ------------------------------------------------------------------------

struct special_rec {
    int32_t kind;
    int32_t used;
    int32_t x, y;
    int32_t pal;
    int32_t hflip, vflip;
    int32_t behind;
    int32_t tile_c9;
    int32_t tile_cb;
    int32_t drawn;
};
extern special_rec specials[6];

int special_kind(const uint8_t* ram_image, int slot, int index, uint8_t tile, int* xo, int* yo);
void draw_special(snesppu_state* p, const uint8_t* ram_image, int slot, special_rec* r);
// The enemy type $2D drawn once per call from the records of its slot and partner.
void draw_kind3(snesppu_state* p, const uint8_t* ram_image);
// The world-8 ending figures' tiles, built once, copied into VRAM byte $F000.
void ending_figure_tiles(snesppu_state* p);
int bridge_gone(int slot, int row, uint8_t metatile);
// The collapsing bridge's falling pieces (level picture and the first band call).
void draw_bridge(snesppu_state* p);
// Frame offset of the end-of-castle sequence's step count n: 6 x the remake's frame byte.
int kind3_sequence_frame(int n);
// Step count of the fall from speed v at height h (see velmora_special.cpp); -1 none.
int kind3_fall_steps(int v, int64_t h, int have_h);

// ---- frame rendering ------------------------------------------------------------------------

extern snesppu_state level_ppu;
// The level picture with the level window [lo, hi) in screen x.
int draw_level(uint32_t* out, int pitch, int x0, int y0, int width, int height, int32_t lo, int32_t hi);
// snes_steps_run when the level picture under way began, -1 outside one: work in the
// picture's sprite building shares its build_budget with what came before it.
extern int64_t picture_steps_at;
extern snesppu_state text_ppu;
extern snesppu_state inter_ppu;

// One HDMA step of every enabled channel (working copy of the channel registers and enable
// byte) into p through the scroll latch pair.
struct hdma_run {
    uint8_t regs[8][16];
    uint8_t enable;
    uint8_t transfer[8];
};
void hdma_start(snes_sandbox* s, hdma_run* h);
void hdma_line(snes_sandbox* s, hdma_run* h, snesppu_state* p, uint8_t latch[2]);

int nt_shows(int slot, int row, uint8_t metatile);
// The eight map bytes of a remake metatile (TL, BL, TR, BR words), water adjusted.
void metatile_words(int m, int water, uint16_t out[4]);
// Writes metatile m at BG1 slot s, metatile row r (-2..13) of the sandbox's VRAM.
void put_metatile(snes_sandbox* s, int slot, int row, const uint16_t words[4]);
// Text tile of the arcade font.
int text_tile(uint8_t t);

// ---- column decorations ---------------------------------------------------------------------

int deco_open(uint8_t m);
int floor_top(const uint8_t* col);
int eff_top(const uint8_t* const w[7], int o);
int covered(const uint8_t* col, int p);
void floor_left_end(uint8_t* col, int p);
void floor_right_end(uint8_t* col, int p);

// ---- title banner and intermission ----------------------------------------------------------

struct inter_state {
    int32_t key;                 // -1 none
    uint8_t ready;
};
extern inter_state inter;
extern int32_t vm_title_state;   // 0 not built, -1 failed, 1 built
extern uint16_t vm_title[1024];
extern uint16_t vs_banner[11][22];
extern int32_t v_state;
extern uint8_t v_lower[4][64];

// 65816 steps that one picture may spend on the intermission build or on the left band's
// previous page; the rest is carried to the next picture. <= 0: no limit.
extern int64_t build_budget;
// Prepares sb_screen for the arcade's screen, within build_budget steps a call.
void build_intermission();
void build_vm_title();
int nt_has(int row);
int banner_column(int c);
void make_v();
// Draws the intermission screen; 0 when the screen sandbox is not usable.
int draw_intermission(uint32_t* out, int pitch, int x0, int y0, int width, int height);
// The banner overlay into level_ppu's BG1 map (the title flag is set).
void banner_overlay();

// ---- HUD, back layers and shared tile functions ---------------------------------------------

void write_hud_to(snes_sandbox* s);
void write_bg3_plain(int wave);
void write_bg2_rows(int scroll, int x0, int width, int first_row, int end_row, int base);
void write_bg3_metatiles(int x0, int width);
void animate_tiles_in(snes_sandbox* s, uint8_t tick);
void nes_bg_row(uint8_t tile, int row, uint8_t out[8]);
int bg1_px(const snesppu_state* p, uint16_t w, int x, int y);
void put_tile4(snesppu_state* p, int n, const uint8_t px[64]);
int free_tiles(snesppu_state* p, int count, uint16_t* out);
// Map word address of (row, column) in a 64 x 32 map at word base.
inline uint16_t map_pos(uint16_t base, int row, int column) {
    return (uint16_t)((base + (row + (column & 32)) * 32 + (column & 31)) & 0x7FFF);
}
inline void vram_put(snesppu_state* p, uint16_t word, uint16_t v) {
    word &= 0x7FFF;
    p->vram[2 * word] = (uint8_t)v;
    p->vram[2 * word + 1] = (uint8_t)(v >> 8);
}
inline uint16_t vram_get(const snesppu_state* p, uint16_t word) {
    word &= 0x7FFF;
    return (uint16_t)(p->vram[2 * word] | p->vram[2 * word + 1] << 8);
}
// Remake tile word for an arcade HUD tile.
uint16_t hud_word(uint8_t tile);

// ---- text screens ---------------------------------------------------------------------------

int nt_shown(int n, int row, int column);
// Text screen; 0 when the screen sandbox is not usable.
int draw_text_screen(uint32_t* out, int pitch, int x0, int y0, int width, int height);
uint64_t fnv1a_step(uint64_t h, uint8_t b);
inline constexpr uint64_t fnv_basis = 0xCBF29CE484222325ull;
// Tinted copy of the font's shades 1-3 for an arcade colour (0x00RRGGBB): BGR555 words.
void text_tint(const uint16_t font[3], uint32_t rgb, uint16_t out[3]);
// Shading of one icon pixel: ink mask (256 x 240, 0 transparent) and colours; 0x1000000 clear.
uint32_t icon_shade(const uint8_t* ink, const uint32_t* rgb, int x, int y);
// Palette fitting of unique icon tiles: tiles of 64 colours (0x1000000 clear), palettes of
// up to 15 colours, at most 6. Fills each tile's palette and its 64 palette indices.
struct icon_palettes {
    uint32_t colours[6][15];
    int32_t size[6];
    int32_t count;
};
void icon_fit(const uint32_t (*tiles)[64], int n, icon_palettes* pals, uint8_t* tile_pal, uint8_t (*indices)[64]);
uint8_t tile_ink(uint8_t tile);
// The arcade RGB colours (built once per process for cart.vs_ppu).
const uint32_t* nes_rgb();

// ---- left band previous page ----------------------------------------------------------------

struct before_rec {
    int32_t gen;
    uint8_t via_loop;
    int32_t seq;
    int32_t page;
    uint8_t ok;
    uint8_t cols[16][13];
};
extern before_rec before;
// Draws the page before the area's first page into sb's BG1 map when the band needs it.
// A rebuild runs at most `allow` steps in this call and goes on in the next ones; until
// it is complete the band shows no previous page.
void previous_page(int x0, int band_end, int32_t* l0, uint32_t* mask, int64_t allow);

// ---- shared with the widescreen view --------------------------------------------------------

// view_left of the live RAM.
int32_t view_left();

