// The band walk: before 34 of the game's instructions the patch hook looks at the machine
// and, only for an object left of the screen's edge, changes what that instruction
// consumes (A before a compare, store or branch, one flag before a branch, the Y bytes of
// sprites placed wrapped to the far side, or a pair of boxes put back right after the
// game's overlap test), so that the game behaves as on a screen wide enough for the band.
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/mapper.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include <cstring>

namespace gr = game_ram;

namespace {

const uint16_t patched[35] = {
    0xAEB2, 0xAE52, 0xADC6, 0xB007, 0xD7B7, 0xD7C8, 0xD7CB, 0xD7F4, 0xD978, 0xD4E8, 0xD734, 0xDACA,
    0xDAF6, 0x9687, 0xB593, 0xB51B, 0xD66A, 0xD673, 0xD676, 0xB83C, 0xB878, 0xB87C, 0xDE13, 0xADD9,
    0xD9A5, 0xD9C6, 0xD9CF, 0xD9D2, 0xCC87, 0xCCC8, 0xCD29, 0xCD49, 0xCD87, 0xCD94, 0,
};

enum { WALK_MAX = 104, HIDDEN_Y = 0xF8 };

// A pair of boxes moved to a common origin for one overlap test.
struct box_pair {
    int32_t on;
    int32_t yreg;
    int32_t xreg;
    uint8_t saved[2][4];         // the box at obj_box + yreg, then the one at obj_box + xreg
};
box_pair pmoved;

struct player_pair {
    int32_t on;
    int32_t yreg;
    uint8_t saved[2][4];         // box 0, then the box at obj_box + yreg
};
player_pair moved;

int32_t let_through;             // 1 + the enemy slot whose contact test was opened at $D7B7

struct screen_box {
    int left, right;
    uint8_t top, bottom;
};

int screen_left() { return ram[gr::view_left_page] * 256 + ram[gr::view_left_x]; }

// Screen x of object k as a signed 16-bit value.
int screen_x(int k) {
    return (int16_t)(ram[gr::obj_x_page[k]] * 256 + ram[gr::obj_x[k]] - screen_left());
}

uint8_t rom(uint16_t addr) { return mapper.prg_ptr[(addr >> 13) & 3][addr & 0x1FFF]; }

// The game's own box of object k, with its true horizontal extent.
screen_box box_of(int k) {
    int x = screen_x(k);
    uint16_t row = (uint16_t)(game_rom::box_offset_table + 4 * ram[gr::obj_box_kind[k]]);
    uint8_t y = ram[gr::obj_y[k]];
    screen_box b;
    b.left = x + (int8_t)rom(row);
    b.top = (uint8_t)(y + rom((uint16_t)(row + 1)));
    b.right = x + (int8_t)rom((uint16_t)(row + 2));
    b.bottom = (uint8_t)(y + rom((uint16_t)(row + 3)));
    return b;
}

uint8_t* box_at(int offset) { return &ram[(gr::obj_box + offset) & 0x7FF]; }

void put_box(int offset, const screen_box& b, int base) {
    uint8_t* p = box_at(offset);
    p[0] = (uint8_t)(b.left - base);
    p[1] = b.top;
    p[2] = (uint8_t)(b.right - base);
    p[3] = b.bottom;
}

// How far left of the screen objects are kept alive.
int walk_limit() {
    int w = widescreen_walk, left = widescreen_level_left();
    if (left < w) w = left;
    return w < WALK_MAX ? w : WALK_MAX;
}

bool in_band(int k, int w) { return screen_x(k) <= 127 && box_of(k).right >= -w; }

bool vine_in_band(int w) {
    int x = screen_x(ram[gr::obj_slot] + 1);
    return x <= 127 && x + 14 >= -w;
}

// The chain part's x: the value nearest the chain's own x with the low byte in tmp6.
int chain_part_x() {
    int e = screen_x(ram[gr::obj_slot] + 1);
    return e + (int8_t)(uint8_t)(ram[gr::tmp6] - e);
}

void set_a_zero() {
    cpu.a = 0;
    cpu.z = 1;
    cpu.n = 0;
}

// Hides those of count sprites from oam offset first whose X wrapped to the far side.
void hide_wrapped(uint8_t first, int count) {
    for (int i = 0; i < count; i++) {
        uint16_t e = (uint16_t)(gr::oam_buffer + ((first + 4 * i) & 0xFF));
        if (ram[e + 3] >= 0x80) ram[e] = HIDDEN_Y;
    }
}

void hide_sprite(uint8_t offset) { ram[gr::oam_buffer + offset] = HIDDEN_Y; }

// Before the game's byte-wise overlap test: both boxes shifted by the same amount so that
// they fit in 8 bits.
void move_pair(int a, int b) {
    pmoved.on = 0;
    screen_box A = box_of(a), B = box_of(b);
    if (A.left >= 0 && B.left >= 0) return;
    int base = (A.left < B.left ? A.left : B.left) - 8;
    if ((A.right > B.right ? A.right : B.right) - base > 255) return;
    pmoved.yreg = cpu.y;
    pmoved.xreg = cpu.x;
    memcpy(pmoved.saved[0], box_at(cpu.y), 4);
    memcpy(pmoved.saved[1], box_at(cpu.x), 4);
    pmoved.on = 1;
    put_box(cpu.y, A, base);
    put_box(cpu.x, B, base);
}

void restore_pair() {
    if (!pmoved.on) return;
    pmoved.on = 0;
    memcpy(box_at(pmoved.xreg), pmoved.saved[1], 4);
    memcpy(box_at(pmoved.yreg), pmoved.saved[0], 4);
}

void contact_test() {
    if (cpu.a >= 1 && cpu.a <= 15 && in_band(cpu.x + 1, walk_limit())) set_a_zero();
}

// A carrying platform keeps the game's own left-edge rule.
bool carried() {
    for (int s = 0; s < 6; s++) {
        if (!ram[gr::enemy_active[s]]) continue;
        uint8_t t = ram[gr::enemy_type[s]], p = ram[gr::enemy_platform[s]];
        if ((t >= 0x24 && t <= 0x2A && p != 0xFF) || ((t == 0x2B || t == 0x2C) && p != 0)) return true;
    }
    return false;
}

void left_edge() {
    int x = screen_x(0);
    if (x > 0 || carried()) return;
    int left = widescreen_level_left();
    if ((left < widescreen_walk ? left : widescreen_walk) <= 0) return;
    int w = widescreen_walk < left ? widescreen_walk : left;
    if (w > WALK_MAX) w = WALK_MAX;
    if (x <= -w) {
        int v = screen_left() - w;
        ram[gr::obj_x[0]] = (uint8_t)v;
        ram[gr::obj_x_page[0]] = (uint8_t)(v >> 8);
        if (ram[gr::keys_leftright] != 1) ram[gr::obj_x_speed[0]] = 0;
    }
    cpu.a = 0;                   // no push-back; the flags stay as the game set them
}

}  // namespace

const uint16_t* bandwalk_sites() { return patched; }

void bandwalk_attach(int on) {
    for (const uint16_t* p = patched; *p; p++) {
        uint8_t bit = (uint8_t)(1 << (*p & 7));
        if (on) sys_patch_map[*p >> 3] |= bit;
        else sys_patch_map[*p >> 3] &= (uint8_t)~bit;
    }
    machine_hook_set({HOOK_PATCH, bandwalk_patch, nullptr, {}}, on);
}

void bandwalk_patch(uint16_t pc) {
    if (widescreen_walk < 1) return;
    switch (pc) {
    case 0x9687:                 // STA $0728, A = the area's start page
        if (!sys.sandbox && cpu.a) widescreen_fill_collision(cpu.a);
        break;
    case 0xADC6:                 // the player's sprites are placed
        if (screen_x(0) < 0) hide_wrapped(ram[gr::obj_oam_ofs[0]], 8);
        break;
    case 0xADD9:                 // block and misc objects
        for (int n = 0; n < 2; n++)
            if (ram[gr::obj_state[9 + n]] && screen_x(9 + n) < 0) hide_wrapped(ram[gr::obj_oam_ofs[8 + n]], 4);
        for (int n = 0; n < 9; n++)
            if ((int8_t)ram[gr::obj_state[13 + n]] > 0 && screen_x(13 + n) < 0)
                hide_wrapped(ram[gr::obj_oam_ofs[15 + n]], 2);
        break;
    case 0xAE52: {               // CMP #$50 with A = player_screen_x: the scroll test
        int x = screen_x(0);
        if (x < 0) cpu.a = 0;
        else if (cpu.a >= 0x80 && x <= 63) cpu.a = (uint8_t)x;
        break;
    }
    case 0xAEB2:                 // STA $00 before the push-back at the left edge
        left_edge();
        break;
    case 0xB007: {               // JSR $DBBD after the player's box was built
        screen_box b = box_of(0);
        if (b.left < 0) {
            ram[gr::obj_box[0]] = 0;
            ram[gr::obj_box[2]] = (uint8_t)(b.right < 0 ? 0 : b.right > 255 ? 255 : b.right);
        }
        break;
    }
    case 0xB51B:                 // both fireballs handled and drawn
        for (int f = 0; f < 2; f++) {
            uint8_t st = ram[gr::obj_state[7 + f]];
            if (!st || screen_x(7 + f) >= 0) continue;
            if (st & 0x80) {
                hide_wrapped(ram[gr::obj_oam_ofs[8 + f]], 4);
            } else {
                uint8_t e = ram[gr::obj_oam_ofs[13 + f]];
                if (ram[gr::oam_buffer + ((e + 3) & 0xFF)] >= 0x80) hide_sprite(e);
            }
        }
        break;
    case 0xB593:                 // BNE on the fireball's offscreen bits
        if ((cpu.a & 0x0C) && in_band(ram[gr::obj_slot] + 7, walk_limit())) {
            cpu.a &= 0xC0;
            cpu.z = cpu.a == 0;
            cpu.n = cpu.a >> 7;
        }
        break;
    case 0xB83C:                 // BEQ on the vine's offscreen bits
        if (cpu.a && vine_in_band(walk_limit())) {
            int n = ram[gr::vine_len] < 3 ? ram[gr::vine_len] : 3;
            for (int i = 1; i <= n; i++)
                hide_wrapped(ram[gr::obj_oam_ofs[(1 + ram[gr::vine_slots[i]]) & 0xFF]], 6);
            set_a_zero();
        }
        break;
    case 0xB878:                 // BMI on the vine's page
        if (vine_in_band(walk_limit())) cpu.n = 0;
        break;
    case 0xB87C:                 // BCS after CPY #$09
        if (vine_in_band(walk_limit())) cpu.c = 1;
        break;
    case 0xCC87: {               // BNE on the chain's offscreen bit
        if (!cpu.a) break;
        int x = screen_x(cpu.x + 1);
        if (x <= 127 && x >= -(walk_limit() + 88)) set_a_zero();
        break;
    }
    case 0xCCC8:                 // one chain sprite written at $0200 + Y
        if (screen_x(ram[gr::obj_slot] + 1) < 0) hide_sprite(cpu.y);
        break;
    case 0xCD29: {               // CMP #$59, the part's distance test before hiding it
        int part = chain_part_x();
        if (screen_x(ram[gr::obj_slot] + 1) < 0 || part < 0)
            cpu.a = (part >= -(walk_limit() + 8) && part <= 255) ? 0 : 0xFF;
        break;
    }
    case 0xCD49:                 // the part's sprite written at $0200 + Y
        if (chain_part_x() < 0) hide_sprite(cpu.y);
        break;
    case 0xCD87:                 // BCS after CMP #$F0
        if (chain_part_x() < 0) cpu.c = 0;
        break;
    case 0xCD94: {               // BPL on the player-to-part distance
        int px = screen_x(0), part = chain_part_x();
        if (px >= 0 && part >= 0) break;
        int s = px + (int8_t)(uint8_t)(ram[gr::oam_buffer + 7] - px);
        int d = s - part + 11;
        if (d < 0 || d > 14) {
            cpu.a = 0x80;
            cpu.n = 1;
            cpu.z = 0;
        }
        break;
    }
    case 0xD4E8:                 // STA $0117,X with the player's screen x
        if (screen_x(0) < 0) cpu.a = 0;
        break;
    case 0xD66A:                 // BNE on enemy_contact
    case 0xD9A5:
    case 0xD9C6:
        contact_test();
        break;
    case 0xD673:                 // fireball against enemy
        move_pair(ram[gr::obj_slot] + 7, ram[gr::tmp1] + 1);
        break;
    case 0xD9CF:                 // enemy against enemy
        move_pair(ram[gr::obj_slot] + 1, ram[gr::tmp1] + 1);
        break;
    case 0xD676:
    case 0xD9D2:
        restore_pair();
        break;
    case 0xD734:                 // BCC after the player's overlap test
    case 0xDACA:
    case 0xDAF6:
        if (box_of(0).right < 0) cpu.c = 0;
        break;
    case 0xD7B7: {               // BNE on enemy_contact, player against enemy
        let_through = 0;
        if (!cpu.a) break;
        screen_box p = box_of(0), e = box_of(cpu.x + 1);
        if ((p.left < 0 || e.left < 0) && e.right >= -walk_limit()) {
            set_a_zero();
            let_through = cpu.x + 1;
        }
        break;
    }
    case 0xD7C8: {               // JSR $E27B: the player's box 0 against the enemy's at Y
        moved.on = 0;
        screen_box p = box_of(0), e = box_of(ram[gr::obj_slot] + 1);
        if (p.left >= 0 && e.left >= 0) break;
        int base = (p.left < e.left ? p.left : e.left) - 8;
        if ((p.right > e.right ? p.right : e.right) - base > 255) break;
        moved.yreg = cpu.y;
        memcpy(moved.saved[0], box_at(0), 4);
        memcpy(moved.saved[1], box_at(cpu.y), 4);
        box_at(0)[0] = (uint8_t)(p.left - base);
        box_at(0)[2] = (uint8_t)(p.right - base);
        put_box(cpu.y, e, base);
        moved.on = 1;
        break;
    }
    case 0xD7CB:
        if (moved.on) {
            moved.on = 0;
            memcpy(box_at(moved.yreg), moved.saved[1], 4);
            memcpy(box_at(0), moved.saved[0], 4);
        }
        break;
    case 0xD7F4:                 // BNE after ORA enemy_contact
        if (cpu.x + 1 == let_through) {
            cpu.a = ram[gr::obj_contact_bits[cpu.x + 1]] & 1;
            cpu.z = cpu.a == 0;
            cpu.n = 0;
        }
        let_through = 0;
        break;
    case 0xD978:                 // STA $0117,X with the enemy's screen x
        if (screen_x(ram[gr::obj_slot] + 1) < 0) cpu.a = 0;
        break;
    case 0xDE13: {               // STA $6D: the page the climbing player is placed on
        if (!ram[gr::enemy_active[5]] || ram[gr::enemy_type[5]] != 0x2F) break;
        int lx = ram[gr::obj_x_page[6]] * 256 + ram[gr::obj_x[6]];
        if ((int16_t)(lx - screen_left()) < 0)
            cpu.a = (uint8_t)(cpu.a + ram[gr::obj_x_page[6]] - ram[gr::view_right_page]);
        break;
    }
    default:
        break;
    }
}
