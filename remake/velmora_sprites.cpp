// Sprite conversion: the arcade frame's sprite table turned into the 16-bit PPU's sprite
// list. Each entry is traced back to the object that drew it (by the objects' sprite
// offsets), its tile swapped for the remake's tile of the same part of the same object,
// its palette for the remake's; the player's frame and palette are copied in whole, and
// objects the remake draws differently go to the special drawing.
#include "remake/velmora_sprites.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_rom.h"
#include "remake/velmora_special.h"
#include "remake/velmora_tables.h"
#include "core/ppu.h"
#include "native/game_ram.h"
#include <cstring>

namespace gr = game_ram;

// Works in passes over 64 table entries that share per-entry state. build_sprites first gives the
// entries owners, then marks known tile pairs in code[] and gathers special objects in
// special_by_slot; only after that does convert_entry, which reads all of these, turn the shown
// entries into sprites through push_sprite. Text screens skip the middle passes and look only for
// the player, with screen_owners. A call given a second table adds what sprite_shown finds missing
// from it, and one with side 1 also reads sprite_picture_kind as the last level picture left it,
// so the level picture has to be built first.
uint8_t sprite_owner[64];
uint8_t sprite_owner_slot[64];
int32_t sprite_owner_player_x;
uint8_t sprite_picture_kind[6];
const uint8_t pal_default[4] = {7, 5, 6, 1};

namespace {

namespace rd = remake_data;
namespace grom = game_rom;
constexpr uint32_t PLAYER_TILES = rd::player_tiles;
constexpr uint32_t PLAYER_PAL = rd::player_palettes;
constexpr uint32_t PLAYER_STAR_PAL = rd::star_palettes;
constexpr uint32_t PAIR_TILES = rd::pair_tiles;
constexpr uint32_t ENDING_T1 = rd::ending_pair_t1;
constexpr uint32_t ENDING_T2 = rd::ending_pair_t2;
constexpr uint32_t ENDING_ATTR = rd::ending_pair_attr;
constexpr uint16_t PLAYER_TILE_TABLE = grom::player_tile_table;
constexpr uint16_t FIXED_PAIRS = grom::fixed_tile_pairs;
constexpr uint16_t ENDING_OFS = grom::ending_pair_ofs, ENDING_Y = grom::ending_pair_y, ENDING_X = grom::ending_pair_x;

// For an entry that is half of a recognised tile pair, its index into PAIR_TILES: 2 x pair number
// for the left half, one more for the right. -1 elsewhere. Reset by every build_sprites call.
int16_t code[64];

inline uint8_t R(const uint8_t* ram_image, uint16_t a) { return ram_image[a & 0x7FF]; }
// Only the base goes through velmora_reloc; i is added afterwards, so the run's bytes have to lie
// together at the relocated place.
inline uint8_t rom_run(uint32_t base, uint32_t i) { return vm_rom_byte(velmora_reloc(base) + i); }

inline bool hidden(const uint8_t* t, int i) { return t[i * 4] > 0xEE; }

// True when sx lies from 128 left to 127 right of the player's own position. With the player at
// 100, 227 passes and 228 does not. This rejects a player entry whose 8-bit x has wrapped to the
// far side.
bool within_player(int sx) {
    int d = sx - sprite_owner_player_x + 128;
    return d >= 0 && d <= 255;
}

// Copies the frame's eight 32-byte tiles to VRAM $C000, where the player's sprites use tile
// numbers 0-7, and its palette to sprite palette 7. f counts tile-table bytes, eight to a frame: f
// = 24 is frame 3, 768 bytes into the tiles. The second player's pictures lie 0x4000 further on.
void copy_player(snesppu_state* p, const uint8_t* ram_image, int f) {
    uint32_t a = velmora_reloc(PLAYER_TILES + (uint32_t)((f / 8) & 31) * 256 + (R(ram_image, gr::turn_player) ? 0x4000u : 0u));
    for (int i = 0; i < 256; i++) p->vram[0xC000 + i] = vm_rom_byte(a + (uint32_t)i);
    uint32_t src;
    uint8_t star = R(ram_image, gr::invincible_timer);
    if (star == 0) {
        src = PLAYER_PAL + (R(ram_image, gr::power_level) == 2 ? 0x40u : 0u) + (R(ram_image, gr::turn_player) ? 0x20u : 0u);
    } else {
        uint8_t tick = R(ram_image, gr::frame_tick);
        // The star palette steps every 4 ticks while the timer is 8 or more and every 16 ticks
        // below that. At tick 12 the fast rate gives 12 x 8 & 0x60 = 0x60, the fourth palette; the
        // slow rate gives 3 x 8 & 0x60 = 0, the first.
        int v = star >= 8 ? tick : tick / 4;
        src = PLAYER_STAR_PAL + (uint32_t)((v * 8) & 0x60) + (R(ram_image, gr::turn_player) ? 0x20u : 0u);
    }
    uint32_t s = velmora_reloc(src);
    for (int i = 0; i < 16; i++)
        p->cgram[240 + i] = (uint16_t)((vm_rom_byte(s + 2 * i) | vm_rom_byte(s + 2 * i + 1) << 8) & 0x7FFF);
}

inline int prio(uint8_t attr) { return (attr & SPRITE_BEHIND) ? 0 : 0x20; }

// Checks that the table really holds pair i at its fixed place: both halves at the expected
// position, with the same tile and opposite horizontal flips. Other objects may be using those
// entries. Offsets from 0xE9 are refused because six entries are claimed from the start, and 0xE8
// / 4 = 58 is the last start that fits.
bool ending_row(const uint8_t* oam, int i) {
    int o = vs_prg((uint16_t)(ENDING_OFS + i));
    if (o >= 0xE9) return false;
    uint8_t y = vs_prg((uint16_t)(ENDING_Y + i)), x = vs_prg((uint16_t)(ENDING_X + i));
    const uint8_t* e = oam + o;
    const uint8_t* f = oam + o + 4;
    return e[0] == y && e[3] == x && f[0] == y && f[3] == (uint8_t)(x + 8) && e[1] == f[1] && (e[2] ^ f[2]) == 0x40;
}

// Tests for two neighbouring entries side by side with the left one at (x, y). Entry 62 is the
// last allowed, since the one after it is read too. The right half's x wraps at 256 as in the
// table.
bool pair_at(const uint8_t* oam, int e, uint8_t y, uint8_t x) {
    return e >= 0 && e <= 62 && oam[e * 4] == y && oam[e * 4 + 3] == x && oam[e * 4 + 4] == y && oam[e * 4 + 7] == (uint8_t)(x + 8);
}

// The enemy-slot position of a metasprite entry in the remake's tables.
int enemy_position(int t, int k, int hflip, int vflip) {
    // k counts entries left to right, two to a row. A horizontal flip swaps the columns. A
    // vertical flip reverses all three rows for the types listed below, while for the others the
    // top row stays and the lower two swap: k = 2 with both flips and type 0 goes from row 1 to
    // row 2, right column, giving 5.
    int row = k / 2, c = (k ^ hflip) & 1;
    int rr = row;
    if (vflip) {
        if (t == 5 || t == 17 || t >= 0x15) rr = 2 - row;
        else if (row) rr = 3 - row;
    }
    return c + 2 * rr;
}

// Turns one shown entry into sprites, trying the most specific rule first: marked pair, ending
// figure, special object, player, enemy, block, and last the fixed single-tile rules. An object
// drawn whole is drawn at one of its entries and the others return without output.
void convert_entry(snesppu_state* p, const uint8_t* ram_image, const uint8_t* e, int i, int32_t x_ofs, int text,
                   int pflip_known, int phf, int pvf, int* specials_done) {
    // The table's y is one less than the line where the sprite appears, so the PPU position needs
    // the 1 added.
    int x = e[3] + x_ofs, y = e[0] + 1;
    uint8_t tile = e[1], at = e[2];
    int hf = (at >> 6) & 1, vf = (at >> 7) & 1;
    int pr = prio(at);
    int cls = sprite_owner[i];
    if (code[i] >= 0) {
        int c = code[i];
        int t = rom_run(PAIR_TILES, (uint32_t)c);
        // A table byte cannot hold a nine-bit tile number, so the right half's 0x0E is widened
        // here to 0x10E.
        if ((c & 1) && t == 0x0E) t = 0x10E;
        // Right halves of pairs 6 to 10 are 16x16 sprites; all left halves, and both halves of
        // pair 11, stay 8x8.
        push_sprite(p, x, y, t, 0x32, (c & 1) && c > 11 && c / 2 != 11);
        return;
    }
    if (cls == OWN_ENDING) {
        // Entry 0 of the six draws the whole figure: a top tile, its mirror image 8 pixels to the
        // right, and one large sprite below them. The other five only have to disappear.
        if ((sprite_owner_slot[i] >> 4) != 0) return;
        ending_figure_tiles(p);
        int t1 = velmora_byte(ENDING_T1), t2 = velmora_byte(ENDING_T2), a = velmora_byte(ENDING_ATTR);
        // The attribute byte is split because push_sprite takes tile bit 8 as part of the tile
        // number. With a = 0x2B, hi is 0x100 and att is 0x2A, which is priority 2 and palette 5.
        int hi = (a & 1) << 8, att = ((a >> 4) & 3) << 4 | ((a >> 1) & 7) << 1;
        push_sprite(p, x, y, hi | t1, att, 0);
        push_sprite(p, x + 8, y, hi | t1, att | 0x40, 0);
        push_sprite(p, x, y + 8, hi | t2, att, 1);
        return;
    }
    if (cls == OWN_ENEMY && !text) {
        int slot = sprite_owner_slot[i] & 15;
        special_rec* r = &special_by_slot[slot];
        if (r->kind) {
            int k = r->kind;
            // Kinds 3 and 8 can be recorded under more than one slot but must appear once per
            // call, so they are tracked by kind in specials_done. The other kinds are tracked by
            // slot through r->drawn.
            bool once_per_call = k == 3 || k == 8;
            if (once_per_call ? specials_done[k] : r->drawn) return;
            r->drawn = 1;
            if (once_per_call) specials_done[k] = 1;
            if (k == 3) draw_kind3(p, ram_image);
            else draw_special(p, ram_image, slot, r);
            return;
        }
        if ((R(ram_image, gr::enemy_type[slot]) & 0x3F) == 0x30) {
            push_sprite(p, x, y, tile == 0x50 ? 0x10E : tile, 0x22, 0);
            return;
        }
    }
    if (cls == OWN_PLAYER) {
        int idx = sprite_owner_slot[i] & 7;
        // The flip comes from the player's entry 0 when it was found, so all eight parts turn
        // together even if their own bits differ. A mirrored part also takes the tile of the other
        // column: index 2 becomes tile 3.
        int h = pflip_known ? phf : hf, v = pflip_known ? pvf : vf;
        push_sprite(p, x, y, ((idx & 1) ^ h) | (idx & 6), v << 7 | h << 6 | 7 << 1 | pr, 0);
        return;
    }
    if (cls == OWN_ENEMY) {
        int slot = sprite_owner_slot[i] & 15;
        int t = R(ram_image, gr::enemy_type[slot]) & 0x3F;
        int q = enemy_position(t, sprite_owner_slot[i] >> 4, hf, vf);
        // Rows of these tables are indexed by the arcade tile and columns by the part's position.
        // A zero means no replacement is known, and misc_sprite then decides.
        int nt = t == 0x2E ? tables_powerup_tile[tile][q & 3] : tables_enemy_tile[tile][q];
        int pal;
        if (t == 0x2E) {
            int kind = R(ram_image, gr::powerup_kind) & 3;
            uint8_t g = R(ram_image, gr::frame_tick);
            // These two kinds flash, changing palette every two ticks in the order 4, 5, 6, 3.
            if (kind == 1 || kind == 2) pal = ((g & 6) == 6 ? 6 : ((g & 6) | 8)) >> 1;
            else pal = kind == 0 ? 6 : 5;
        } else {
            pal = tables_enemy_pal[t][at & 3];
        }
        snesppu_sprite s = {(int16_t)x, (int16_t)y, tile, 0, 0};
        if (nt) {
            s.tile = (uint16_t)nt;
        } else {
            // mp is filled in only when misc_sprite returns 1. On -1 the tile number and the
            // enemy's palette both stay as they are.
            int mp;
            int m = misc_sprite(&s, tile, at, &mp);
            if (m == 0) return;
            if (m == 1) {
                pal = mp;
                // Types 0x28 and 0x2A (the mask ignores bit 1) get the top sprite priority for
                // this tile, unless the entry is marked as behind the background.
                if (tile == 0x5B && (t & 0x3D) == 0x28 && !(at & 0x20)) pr = 0x30;
            }
        }
        push_sprite(p, s.x, s.y, s.tile, vf << 7 | hf << 6 | (pal & 7) << 1 | pr, s.large);
        return;
    }
    if (cls == OWN_BLOCK && (tile == 0x85 || tile == 0x86 || tile == 0x87)) {
        if ((sprite_owner_slot[i] >> 4) != 0) return;
        // Four 8x8 entries become one 16x16 sprite at the first one's position. One 0x87 among the
        // block's four tiles is enough to choose picture 0x100 over 0x102. The owner test keeps
        // out entries that another object has claimed.
        int first = i;
        bool any87 = false;
        for (int k = 0; k < 4 && first + k < 64; k++) {
            int j = first + k;
            if (sprite_owner[j] == OWN_BLOCK && (sprite_owner_slot[j] & 15) == (sprite_owner_slot[i] & 15) &&
                e[(k * 4) + 1] == 0x87)
                any87 = true;
        }
        push_sprite(p, x, y, any87 ? 0x100 : 0x102, 5 << 1 | pr, 1);
        return;
    }
    snesppu_sprite s = {(int16_t)x, (int16_t)y, tile, 0, 0};
    int pal;
    int m = misc_sprite(&s, tile, at, &pal);
    if (m == 0) return;
    if (m < 0) pal = pal_default[at & 3];
    push_sprite(p, s.x, s.y, s.tile, vf << 7 | hf << 6 | (pal & 7) << 1 | pr, s.large);
}

} // namespace

// Drops the sprite silently once the list is full. Tile numbers are cut to nine bits, and bit 0 of
// the attribute is cleared because the ninth tile bit travels in s.tile.
void push_sprite(snesppu_state* p, int x, int y, int tile, int attr, int large) {
    if (p->sprite_count < 0) p->sprite_count = 0;
    if (p->sprite_count >= 192) return;
    snesppu_sprite& s = p->sprites[p->sprite_count++];
    s.x = (int16_t)x;
    s.y = (int16_t)y;
    s.tile = (uint16_t)(tile & 0x1FF);
    s.attr = (uint8_t)(attr & 0xFE);
    s.large = large ? 1 : 0;
}

// May change tile, size and x in s. *pal is set only when 1 is returned, so a caller must supply
// its own palette on -1.
int misc_sprite(snesppu_sprite* s, uint8_t tile, uint8_t attr, int* pal) {
    // Indexed by tile - 0x80, plus 4 if the entry is flipped either way; -1 drops the entry. So
    // 0x80 and 0x82 draw when unflipped and 0x81 and 0x83 when flipped, and each large sprite
    // comes out once.
    static const int8_t e_tab[8] = {0, -1, 1, -1, -1, 2, -1, 3};
    if (tile == 0x5B) { s->tile = 0x87; *pal = 6; return 1; }
    if (tile >= 0x60 && tile <= 0x63) {
        // The vertically flipped entry is dropped because the unflipped one becomes a 16x16 sprite
        // covering both. Tile 0x60 turns into 2 x 0x14 = 0x28, and moving x left by 4 centres the
        // wider sprite on the old 8-pixel column.
        if (attr & SPRITE_FLIP_Y) return 0;
        s->tile = (uint16_t)(2 * (tile - 0x4C));
        *pal = 4;
        s->large = 1;
        s->x = (int16_t)(s->x - 4);
        return 1;
    }
    if (tile == 0x64 || tile == 0x65) { s->tile = (uint16_t)(tile + 0x5A); *pal = 4; return 1; }
    if (tile >= 0x66 && tile <= 0x68) { s->tile = (uint16_t)(0xCA + tile - 0x66); *pal = 4; return 1; }
    if (tile == 0x74) { s->tile = 0x9F; *pal = 5; return 1; }
    if (tile == 0x75) { s->tile = 0x75; *pal = 6; return 1; }
    if (tile >= 0x80 && tile <= 0x83 && (attr & SPRITE_PALETTE) == 3) {
        int e = e_tab[(tile - 0x80) + ((attr & (SPRITE_FLIP_X | SPRITE_FLIP_Y)) ? 4 : 0)];
        if (e < 0) return 0;
        s->tile = (e & 1) ? 0x46 : 0x44;
        *pal = 5;
        s->large = 1;
        s->x = (int16_t)(s->x - 8);
        return 1;
    }
    if (tile == 0x84) { s->tile = 0x84; *pal = 5; return 1; }
    return -1;
}

// Finds the player by content: eight entries in a row whose tiles equal one of the 26 frame rows
// in the program. The first match wins. It reads ppu.oam itself, not the table handed to
// build_sprites.
int screen_owners() {
    for (int i = 0; i < 64; i++) { sprite_owner[i] = OWN_OTHER; sprite_owner_slot[i] = 0; }
    for (int s = 0; s <= 56; s++)
        for (int r = 0; r < 26; r++) {
            bool same = true;
            for (int k = 0; k < 8 && same; k++) same = ppu.oam[(s + k) * 4 + 1] == vs_prg((uint16_t)(PLAYER_TILE_TABLE + r * 8 + k));
            if (!same) continue;
            for (int k = 0; k < 8; k++) { sprite_owner[s + k] = OWN_PLAYER; sprite_owner_slot[s + k] = (uint8_t)k; }
            return r * 8;
        }
    return -1;
}

// Decides whether entry i is to be drawn. Without a second table, being on the picture is enough.
// With one, entries identical in both tables are left out, and side 1 adds only entries that the
// other table hides and that lie near the edge x_ofs points to: sx <= 7 for a negative offset,
// above 240 otherwise.
int sprite_shown(const uint8_t* t, int i, int32_t x_ofs, const uint8_t* other, int side) {
    if (sprite_owner[i] == OWN_NONE || t[i * 4] > 0xEE) return 0;
    if (!other) return 1;
    const uint8_t* e = t + i * 4;
    const uint8_t* o = other + i * 4;
    if (!memcmp(e, o, 4)) return 0;
    int sx = e[3] + x_ofs;
    if (side == 1) {
        if (!hidden(other, i)) return 0;
        bool beyond = x_ofs < 0 ? sx <= 7 : sx > 240;
        if (!beyond) return 0;
        if (sprite_owner[i] == OWN_PLAYER) return within_player(sx);
        return 1;
    }
    if (sprite_owner[i] == OWN_PLAYER) return hidden(other, i) && within_player(sx);
    // With the same y, tile and attributes in both tables, the entry counts as the same object and
    // is drawn only if the shifted x agrees with the other table's x.
    if (!hidden(other, i) && o[0] == e[0] && o[1] == e[1] && o[2] == e[2]) return sx == o[3];
    return 1;
}

void build_sprites(snesppu_state* p, const uint8_t* ram_image, int rotation, int text, const uint8_t* oam,
                   int32_t x_ofs, const uint8_t* other, int side) {
    // Every call starts the list afresh, so the result has to be used before the next call on the
    // same p.
    p->sprite_count = 0;
    bool level_picture = !text && !other;
    if (level_picture) memset(sprite_picture_kind, 0, sizeof sprite_picture_kind);
    // Full level position minus the left edge of the view, so it may be negative or above 255.
    // Page 2, x 16 with the view at page 1, x 240 gives 528 - 496 = 32.
    sprite_owner_player_x = (int16_t)((R(ram_image, gr::obj_x_page[0]) * 256 + R(ram_image, gr::obj_x[0])) -
                               (R(ram_image, gr::view_left_page) * 256 + R(ram_image, gr::view_left_x)));
    for (int i = 0; i < 64; i++) code[i] = -1;
    memset(special_by_slot, 0, sizeof special_by_slot);

    int ofs[15];
    for (int k = 0; k < 15; k++) ofs[k] = R(ram_image, gr::obj_oam_ofs[k]);
    // Takes the offsets back by one rotation step, that of the phase before the current one, so
    // they match the table. Offsets up to 39 do not rotate. Those that had wrapped past 255
    // skipped this fixed part, hence the extra 40: with r = 16, 80 becomes 64, while 48 becomes 48
    // - 56 = -8, stored as 248.
    if (rotation) {
        int r = R(ram_image, (uint16_t)(gr::oam_rot_step[0] + (R(ram_image, gr::oam_rot_phase) + 2) % 3));
        for (int k = 0; k < 15; k++) {
            int v = ofs[k];
            if (v > 39) ofs[k] = (uint8_t)(v <= r + 39 ? v - r - 40 : v - r);
        }
    }
    int row_player = -1;
    if (!text) {
        for (int i = 0; i < 64; i++) { sprite_owner[i] = OWN_OTHER; sprite_owner_slot[i] = 0; }
        // Entry 0 is not drawn unless the player or an enemy claims it below; blocks take only
        // OWN_OTHER entries and pass it by.
        sprite_owner[0] = OWN_NONE;
        uint8_t mode = R(ram_image, gr::game_mode);
        bool ending = (mode == 3 || mode == 4) && R(ram_image, gr::world_index) == 7;
        bool marked[8] = {};
        if (ending) {
            for (int i = 1; i <= 7; i++) marked[i] = ending_row(oam, i);
            // Here slot 0's stored offset may not point at its entries, so the pair is looked up
            // by screen position, first at the stored offset and then from the start. The search
            // ends at 58 because six entries are claimed from there.
            if (R(ram_image, gr::enemy_active[0]) && (R(ram_image, gr::enemy_type[0]) & 0x3F) == 0x35) {
                uint8_t y = R(ram_image, gr::obj_y[1]);
                uint8_t x = (uint8_t)(R(ram_image, gr::obj_x[1]) - R(ram_image, gr::view_left_x));
                int hit = -1;
                if (pair_at(oam, ofs[1] / 4, y, x)) hit = ofs[1] / 4;
                for (int e = 0; hit < 0 && e <= 58; e++)
                    if (pair_at(oam, e, y, x)) hit = e;
                if (hit >= 0) ofs[1] = hit * 4;
            }
        }
        // Claims are made in order of precedence. The player overwrites ending entries, enemies
        // leave both alone but a later slot overwrites an earlier one, and blocks take only what
        // is still OWN_OTHER. Reordering these loops changes who owns shared entries.
        for (int i = 1; i <= 7; i++) {
            if (!marked[i]) continue;
            int b = vs_prg((uint16_t)(ENDING_OFS + i)) / 4;
            for (int k = 0; k < 6 && b + k < 64; k++) {
                sprite_owner[b + k] = OWN_ENDING;
                sprite_owner_slot[b + k] = (uint8_t)(k << 4 | i);
            }
        }
        for (int k = 0; k < 8 && ofs[0] / 4 + k < 64; k++) {
            sprite_owner[ofs[0] / 4 + k] = OWN_PLAYER;
            sprite_owner_slot[ofs[0] / 4 + k] = (uint8_t)k;
        }
        for (int slot = 0; slot < 6; slot++) {
            if (!R(ram_image, gr::enemy_active[slot])) continue;
            int b = ofs[1 + slot] / 4;
            for (int k = 0; k < 6 && b + k < 64; k++) {
                int j = b + k;
                if (sprite_owner[j] == OWN_PLAYER || sprite_owner[j] == OWN_ENDING) continue;
                sprite_owner[j] = OWN_ENEMY;
                sprite_owner_slot[j] = (uint8_t)(k << 4 | slot);
            }
        }
        for (int blk = 0; blk < 2; blk++) {
            int b = ofs[8 + blk] / 4;
            for (int k = 0; k < 4 && b + k < 64; k++)
                if (sprite_owner[b + k] == OWN_OTHER) {
                    sprite_owner[b + k] = OWN_BLOCK;
                    sprite_owner_slot[b + k] = (uint8_t)(k << 4 | blk);
                }
        }
    } else {
        row_player = screen_owners();
    }

    int f = (text && row_player >= 0) ? row_player : R(ram_image, gr::player_gfx_ofs);
    copy_player(p, ram_image, f);

    if (!text) {
        uint8_t allowed[7];
        for (int k = 0; k < 7; k++) allowed[k] = R(ram_image, (uint16_t)(gr::score_pop_kind[0] + k));
        for (int i = 0; i <= 62; i++) {
            if (code[i] >= 0) continue;
            const uint8_t* e = oam + i * 4;
            const uint8_t* n = e + 4;
            if (n[0] != e[0] || n[3] != (uint8_t)(e[3] + 8)) continue;
            // A tile match alone is not enough to accept a pair. It must also start an enemy's or
            // block's entries, or its number must be among the seven score_pop_kind bytes. Pairs
            // count from 1, so a kind of 0 matches none.
            for (int j = 1; j <= 11; j++) {
                if (e[1] != vs_prg((uint16_t)(FIXED_PAIRS + 2 * j)) || n[1] != vs_prg((uint16_t)(FIXED_PAIRS + 2 * j + 1))) continue;
                bool first =
                    (sprite_owner[i] == OWN_ENEMY || sprite_owner[i] == OWN_BLOCK) && (sprite_owner_slot[i] >> 4) == 0;
                bool ok = first;
                for (int k = 0; k < 7 && !ok; k++) ok = allowed[k] == j;
                if (ok) { code[i] = (int16_t)(2 * j); code[i + 1] = (int16_t)(2 * j + 1); }
                break;
            }
        }
        for (int i = 0; i < 64; i++) {
            if (sprite_owner[i] != OWN_ENEMY || code[i] >= 0 || !sprite_shown(oam, i, x_ofs, other, side)) continue;
            int slot = sprite_owner_slot[i] & 15;
            const uint8_t* e = oam + i * 4;
            int xo, yo;
            int kind = special_kind(ram_image, slot, sprite_owner_slot[i] >> 4, e[1], &xo, &yo);
            if (!kind) continue;
            special_rec* r = &special_by_slot[slot];
            // The first shown entry fixes the origin by subtracting its part offset, plus the
            // palette and depth. Flip and tile flags are instead collected over all the object's
            // shown entries, since one part may not carry them.
            if (!r->used) {
                r->kind = kind;
                r->used = 1;
                r->x = e[3] + x_ofs - xo;
                r->y = e[0] - yo;
                r->pal = e[2] & SPRITE_PALETTE;
                r->behind = (e[2] & SPRITE_BEHIND) != 0;
            }
            r->hflip |= (e[2] & SPRITE_FLIP_X) != 0;
            r->vflip |= (e[2] & SPRITE_FLIP_Y) != 0;
            r->tile_c9 |= e[1] == 0xC9 || e[1] == 0xCA;
            r->tile_cb |= e[1] == 0xCB || e[1] == 0xCC;
        }
        // The second band call leaves out what the level picture already drew.
        if (side == 1) {
            bool any3 = false, any8 = false;
            for (int s = 0; s < 6; s++) { any3 |= sprite_picture_kind[s] == 3; any8 |= sprite_picture_kind[s] == 8; }
            for (int s = 0; s < 6; s++) {
                special_rec* r = &special_by_slot[s];
                if (!r->kind) continue;
                if (sprite_picture_kind[s] || (r->kind == 3 && any3) || (r->kind == 8 && any8)) r->drawn = 1;
            }
        }
    }

    int pflip_known = 0, phf = 0, pvf = 0;
    for (int i = 0; i < 64; i++)
        if (sprite_owner[i] == OWN_PLAYER && (sprite_owner_slot[i] & 7) == 0) {
            pflip_known = 1;
            phf = (oam[i * 4 + 2] & SPRITE_FLIP_X) ? 1 : 0;
            pvf = (oam[i * 4 + 2] & SPRITE_FLIP_Y) ? 1 : 0;
            break;
        }

    int specials_done[12] = {};
    if (!text && side == 1) {
        for (int s = 0; s < 6; s++) {
            if (sprite_picture_kind[s] == 3) specials_done[3] = 1;
            if (sprite_picture_kind[s] == 8) specials_done[8] = 1;
        }
    }
    // Stopping at 181 leaves an entry that expands into several sprites at least 12 free places
    // before push_sprite starts dropping them.
    for (int i = 0; i < 64 && p->sprite_count < 181; i++) {
        const uint8_t* e = oam + i * 4;
        if (sprite_owner[i] == OWN_OTHER) {
            // An unowned entry that equals a player or enemy entry byte for byte is a second copy
            // of that part. Drawn by the general rules, it would put an unconverted tile over the
            // converted one.
            bool dup = false;
            for (int j = 0; j < 64 && !dup; j++)
                dup = (sprite_owner[j] == OWN_PLAYER || sprite_owner[j] == OWN_ENEMY) && !memcmp(e, oam + j * 4, 4);
            if (dup) continue;
        }
        if (!sprite_shown(oam, i, x_ofs, other, side)) continue;
        convert_entry(p, ram_image, e, i, x_ofs, text, pflip_known, phf, pvf, specials_done);
    }
    // Remembered for the side 1 call, which uses it to avoid drawing these objects a second time.
    if (level_picture)
        for (int s = 0; s < 6; s++)
            if (special_by_slot[s].drawn) sprite_picture_kind[s] = (uint8_t)special_by_slot[s].kind;
    if (!text && side == 0) draw_bridge(p);
}
