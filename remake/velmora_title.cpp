// The title banner and the intermission screen. The intermission is drawn by the remake's
// own routines in the screen sandbox, seeded with the arcade's world, level, lives and
// player. The title's logo map is built once; while the arcade shows its attract-mode
// banner over a level, the banner is replaced column by column by one made from the logo,
// with a "V" in front whose lower half is drawn from the arcade banner's own letters.
//
// The intermission is built whole in the picture that first shows it, its routines each
// within their own step limit.
#include "remake/velmora_title.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_frame.h"
#include "remake/velmora_hud.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_tables.h"
#include "core/ppu.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cstdint>
#include <cstring>

namespace gr = game_ram;

// Key -1 cannot equal a key made from RAM bytes, so it forces a build at the next request.
inter_state title_inter = {-1, 0};
snesppu_state title_inter_ppu;
// 0 not tried, 1 ready, -1 failed; build_vm_title makes a single attempt. title_v_state works the
// same way for make_v.
int32_t title_vm_state;
uint16_t title_vm[1024];
// Map words of the finished banner, except 0xFFF0-0xFFF3, which mark the four lower cells of the V
// until banner_overlay puts in real characters.
uint16_t title_vs_banner[11][22];
int32_t title_v_state;
// Four 8 x 8 characters in the order upper left, upper right, lower left, lower right.
uint8_t title_v_lower[4][64];

namespace {

inline uint16_t title(int y, int x) { return title_vm[(32 * y + x) & 1023]; }

namespace rc = remake_code;
namespace rw = remake_ram;

// Resets sb_screen to the pristine state and seeds it for the arcade's screen.
void inter_seed() {
    // Starting from the base state keeps leftovers of an earlier intermission or title run out of
    // this one. The caller has checked both pointers.
    memcpy(sb_screen, sb_base, sizeof *sb_screen);
    uint8_t* w = sb_screen->wram;
    w[gr::game_mode] = 1;
    w[gr::world_index] = ram[gr::world_index];
    w[gr::area_index] = ram[gr::area_index];
    w[gr::level_index] = ram[gr::level_index];
    w[gr::lives] = ram[gr::lives];
    w[gr::turn_player] = ram[gr::turn_player];
    w[gr::power_level] = ram[gr::power_level];
    // World index 2 and level index 1 give (8 | 1) + 1 = 10.
    w[rw::world_code] = (uint8_t)((((ram[gr::world_index] << 2) & 0x1C) | (ram[gr::level_index] & 3)) + 1);
    uint8_t v = tables_area_map[ram[gr::area_kind] & 3][ram[gr::area_sub_id] & 31];
    w[rw::area_number] = v;
    // Class by area number: 0-2 gives 0, 3-24 gives 1, 25-27 gives 2, and 28 upwards gives 3.
    w[rw::area_class] = v >= 28 ? 3 : v >= 25 ? 2 : v >= 3 ? 1 : 0;
    w[rw::area_kind] = ram[gr::area_kind] & 3;
    uint32_t a = velmora_reloc(remake_data::intermission_vars);
    for (int i = 0; i < 29; i++) w[rw::status_vars + i] = vm_rom_byte(a + (uint32_t)i);
}

// The remake's intermission routines in order; false when a needed one failed.
bool inter_run() {
    // Only the screen and graphics routines decide success; the results of the others are ignored,
    // so a failure there still leaves a usable screen.
    snes_call(sb_screen, rc::inter_start, 0, 200000);
    if (snes_call(sb_screen, rc::inter_screen, 1, 400000) < 0) return false;
    if (snes_call(sb_screen, rc::inter_graphics, 0, 1000000) < 0) return false;
    sb_screen->cpu816.A = 0x0001;
    snes_call(sb_screen, rc::inter_names, 1, 200000);
    snes_call(sb_screen, rc::inter_lives, 1, 200000);
    snes_call(sb_screen, rc::inter_sprites, 0, 100000);
    sb_screen->wram[rw::nmi_flag] = 0;
    snes_call(sb_screen, rc::frame, 0, 400000);
    return true;
}

inline const uint8_t* nt0() { return ppu.nt_ram + (ppu.nt_map[0] & 0xC00); }

// Colour indices of arcade name table 0, rows row0.., columns col0..col0+1: 32 x 16.
void nt_pixels(int row0, int col0, uint8_t out[32][16]) {
    const uint8_t* nt = nt0();
    for (int i = 0; i < 32; i++)
        for (int cx = 0; cx < 2; cx++) {
            uint8_t px[8];
            // Reads four cell rows of two cells each; row0 and col0 are not checked, so the block
            // must lie inside the name table.
            nes_bg_row(nt[(row0 + i / 8) * 32 + col0 + cx], i & 7, px);
            for (int x = 0; x < 8; x++) out[i][cx * 8 + x] = px[x];
        }
}

} // namespace

// Does nothing while world, level, lives and player are unchanged. World 1, level 2, lives 3 and
// player 0 give key 0x12030. The key is stored before the work starts, so a failed build is not
// repeated for every picture, only once the key changes.
void build_intermission() {
    int key = ram[gr::world_index] << 16 | ram[gr::level_index] << 12 | ram[gr::lives] << 4 | (ram[gr::turn_player] & 1);
    if (key == title_inter.key) return;
    title_inter.key = key;
    title_inter.ready = 0;
    if (!sb_base || !sb_screen) return;
    inter_seed();
    title_inter.ready = inter_run() ? 1 : 0;
}

int draw_intermission(uint32_t* out, int pitch, int x0, int y0, int width, int height) {
    build_intermission();
    if (!title_inter.ready) return 0;
    // The status bar and animated tiles are refreshed in the sandbox for each picture, and must be
    // so before the copy below picks them up.
    write_hud_to(sb_screen);
    animate_tiles_in(sb_screen, ram[gr::frame_tick]);
    memcpy(&title_inter_ppu, &sb_screen->snesppu, sizeof title_inter_ppu);
    title_inter_ppu.inidisp = 15;
    snesppu_load_oam(&title_inter_ppu, sb_screen->wram + remake_ram::sprite_table);
    for (int L = y0 < 0 ? 0 : y0; L < 240 && L < y0 + height; L++) {
        uint32_t* row = out + (size_t)(L - y0) * pitch;
        snesppu_line(&title_inter_ppu, (unsigned)L, x0, width, row);
        for (int i = 0; i < width; i++)
            if (x0 + i < 0 || x0 + i > 255) row[i] = 0xFF000000u;
    }
    return 1;
}

// Runs the title routine in the same sandbox as the intermission, saves its map and composes the
// banner from it. The state is set to -1 first, so any early return counts as final failure.
void build_vm_title() {
    if (title_vm_state != 0) return;
    title_vm_state = -1;
    if (!sb_base || !sb_screen) return;
    memcpy(sb_screen, sb_base, sizeof *sb_screen);
    sb_screen->wram[gr::game_mode] = 0;
    sb_screen->wram[remake_ram::title_step] = sb_screen->wram[remake_ram::title_step + 1] = 0;
    // The sandbox no longer holds an intermission, so the next build_intermission has to start
    // over.
    title_inter.key = -1;
    if (snes_call(sb_screen, remake_code::title, 1, 400000) < 0) return;
    sb_screen->wram[remake_ram::nmi_flag] = 0;
    if (snes_call(sb_screen, remake_code::frame, 0, 400000) < 0) return;
    for (int i = 0; i < 1024; i++) title_vm[i] = vram_get(&sb_screen->snesppu, (uint16_t)i);
    for (int r = 0; r < 11; r++)
        for (int c = 0; c < 22; c++) title_vs_banner[r][c] = title(5 + r, 5 + c);
    // This word fills the V's columns and the gap beside them before single cells are replaced.
    uint16_t h = title(6, 16);
    for (int r = 1; r <= 4; r++) {
        title_vs_banner[r][1] = title_vs_banner[r][2] = title_vs_banner[r][5] = title_vs_banner[r][6] = h;
        title_vs_banner[r][3] = title(5 + r, 6);
        title_vs_banner[r][4] = title(5 + r, 7);
        // Shifts a run of the logo one column right to make room: banner column 10 takes title
        // column 9.
        for (int c = 7; c <= 16; c++) title_vs_banner[r][c] = title(5 + r, 6 + (c - 7));
    }
    title_vs_banner[1][1] = title(6, 8);
    title_vs_banner[1][2] = title(6, 9);
    title_vs_banner[2][1] = title(7, 8);
    title_vs_banner[2][2] = title(7, 9);
    title_vs_banner[3][1] = 0xFFF0;
    title_vs_banner[3][2] = 0xFFF1;
    title_vs_banner[4][1] = 0xFFF2;
    title_vs_banner[4][2] = 0xFFF3;
    title_vs_banner[3][5] = title(14, 25);
    title_vs_banner[4][5] = title(9, 10);
    title_vm_state = 1;
}

int nt_has(int row) {
    static const uint8_t word[5] = {0x20, 0x18, 0x1B, 0x15, 0x0D};
    if (row < 0 || row > 29) return 0;
    const uint8_t* nt = nt0() + row * 32;
    // Stops at 27 so that the five bytes compared end at column 31.
    for (int c = 0; c <= 27; c++)
        if (!memcmp(nt + c, word, 5)) return 1;
    return 0;
}

// Tests rows 4 and 14, the first and last of the banner's 11 rows; both must hold a border tile
// for the column to count.
int banner_column(int c) {
    if (c < 0 || c > 31) return 0;
    const uint8_t* nt = nt0();
    uint8_t top = nt[4 * 32 + c], bottom = nt[14 * 32 + c];
    bool t = top == 0x44 || top == 0x48 || top == 0x49;
    bool b = bottom == 0x5F || bottom == 0x78 || bottom == 0x7A || (bottom >= 0x95 && bottom <= 0x98);
    return t && b;
}

// Redraws the lower half of a 16 x 32 arcade letter in the logo's colours, taken from a strip of
// the title's own characters. It needs title_vm filled and the level picture's graphics loaded.
void make_v() {
    if (title_v_state != 0) return;
    title_v_state = -1;
    if (!banner_column(6) || !banner_column(7) || !banner_column(14) || !banner_column(15)) return;
    static uint8_t A[32][16], B[32][16];
    nt_pixels(5, 14, A);
    nt_pixels(5, 6, B);
    uint8_t c0 = A[0][0], c1 = A[0][1], c2 = A[4][7];
    // The three sampled indices tell the parts of the letter apart, so they must all differ.
    if (c0 == c1 || c0 == c2 || c1 == c2) return;
    uint8_t T[32][8];
    for (int i = 0; i < 32; i++)
        for (int x = 0; x < 8; x++) T[i][x] = (uint8_t)bg1_px(&render_level_ppu, title(6 + (i >> 3), 10), x, i & 7);
    for (int i = 16; i < 32; i++)
        for (int x = 0; x < 16; x++) {
            uint8_t b = B[i][x], px;
            if (b == c2) {
                px = T[8][7];
            } else if (b == c1) {
                // Squared distance to the nearest pixel of another index within three pixels; the
                // left, right and bottom borders count as other.
                int d = 99;
                for (int dy = -3; dy <= 3; dy++)
                    for (int dx = -3; dx <= 3; dx++) {
                        int xx = x + dx, yy = i + dy;
                        bool other = xx < 0 || xx > 15 || yy >= 32 || B[yy][xx] != c1;
                        if (other && dx * dx + dy * dy < d) d = dx * dx + dy * dy;
                    }
                // The strip column follows the depth: a diagonal neighbour gives 2 and column 1,
                // one two pixels away gives 4 and column 2, anything deeper column 3.
                px = d < 3 ? T[i][1] : d < 5 ? T[i][2] : T[i][3];
            } else {
                px = T[i][0];
            }
            // Pixel x = 10, i = 20 lands in character 1 at offset 4 * 8 + 2 = 34.
            title_v_lower[(x >> 3) + 2 * ((i >> 3) - 2)][(i & 7) * 8 + (x & 7)] = px;
        }
    title_v_state = 1;
}

// Writes into the level picture, which must already be built. The title map comes first because
// make_v and the fallback below read it.
void banner_overlay() {
    build_vm_title();
    if (title_vm_state != 1) return;
    make_v();
    uint16_t slots[4];
    // All four characters are needed; otherwise the V's lower cells use plain title words.
    bool own_v = title_v_state == 1 && free_tiles(&render_level_ppu, 4, slots) == 4;
    if (own_v)
        for (int k = 0; k < 4; k++) put_tile4(&render_level_ppu, slots[k], title_v_lower[k]);
    uint16_t a = title(6, 8) & 0xFC00;
    uint16_t map = (uint16_t)((render_level_ppu.bgsc[0] & 0xFC) << 8);
    for (int c = 0; c < 22; c++) {
        // Only columns where the arcade currently shows its banner are replaced, so a partly drawn
        // banner stays partial.
        if (!banner_column(c + 5)) continue;
        for (int r = 0; r < 11; r++) {
            uint16_t w = title_vs_banner[r][c];
            if (w >= 0xFFF0) {
                int k = w - 0xFFF0;
                w = own_v ? (uint16_t)(slots[k] | a) : title(8 + (k >> 1), 8 + (k & 1));
            }
            vram_put(&render_level_ppu, (uint16_t)(map + (4 + r) * 32 + 5 + c), w);
        }
    }
}
