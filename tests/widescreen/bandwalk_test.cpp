// The band walk, one row per patch address: the game's instruction there is run (one
// instruction, or up to the paired address and one more) with the hook, without it, and with
// the walk off. An object left of the screen gets the row's change; on the screen, or with
// widescreen_walk 0, nothing changes. Interpreted and native.
#include <gtest/gtest.h>
#include "wide_fixture.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/ppu.h"
#include "core/recomp.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "widescreen/widescreen.h"
#include "widescreen/widescreen_internal.h"
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gr = game_ram;

namespace {

// The screen's left edge of every row: page 3; the parser 320 pixels ahead, so the level
// reaches 176 pixels left of it and the walk limit is the band's 64.
enum { SL = 0x300, WALK = 64 };

// One snapshot of everything a row may change: the CPU registers and the 2 KB of work RAM. A row's
// expected result is a copy of such a snapshot, edited by the row, so the live globals are never
// touched when the expectation is built.
struct machine {
    cpu_state c;
    uint8_t r[2048];
};

// Copies the live globals, so a later run can reset and overwrite them while this result is kept
// for comparison.
machine capture() {
    machine m;
    m.c = cpu;
    memcpy(m.r, ram, sizeof m.r);
    return m;
}

// Returns an empty string when both snapshots agree, which is how the tests check equality;
// otherwise every difference is listed as wanted != got. Registers print in decimal and RAM bytes
// in hex. The interrupt flag and the nmi, irq, pending and jammed fields are not compared.
std::string diff(const machine& want, const machine& got) {
    std::ostringstream o;
    auto reg = [&](const char* n, int a, int b) {
        if (a != b) o << n << " " << a << " != " << b << "; ";
    };
    reg("pc", want.c.pc, got.c.pc);
    reg("a", want.c.a, got.c.a);
    reg("x", want.c.x, got.c.x);
    reg("y", want.c.y, got.c.y);
    reg("s", want.c.s, got.c.s);
    reg("c", want.c.c, got.c.c);
    reg("z", want.c.z, got.c.z);
    reg("n", want.c.n, got.c.n);
    reg("v", want.c.v, got.c.v);
    reg("cycles", (int)want.c.cycles, (int)got.c.cycles);
    for (int i = 0; i < 2048; i++)
        if (want.r[i] != got.r[i]) o << "ram $" << std::hex << i << " " << (int)want.r[i] << " != " << (int)got.r[i] << std::dec << "; ";
    return o.str();
}

// Places object k at a pixel offset from the screen's left edge, as page and low byte. A negative
// offset is left of the screen: put(0, -20) gives 0x300 - 20 = 0x2EC, so page 2 and x 0xEC. Seen
// without its page, that x looks like column 236 of the screen, which is the confusion the rows
// exercise. The y is 100 for all objects.
void put(int k, int x) {
    int v = SL + x;
    ram[gr::obj_x_page[k]] = (uint8_t)(v >> 8);
    ram[gr::obj_x[k]] = (uint8_t)v;
    ram[gr::obj_y[k]] = 100;
}

// Sprites of an object: count entries from offset, in rows of two at X and X + 8 (8-bit).
void sprites(uint8_t offset, int count, int x) {
    // The offset wraps inside the 256-byte sprite buffer and the x byte wraps at 256. With x = -6
    // the left column gets 250, at the wrong end of the screen, while the right column gets 2,
    // where it belongs.
    for (int i = 0; i < count; i++) {
        uint8_t* e = &ram[gr::oam_buffer + ((offset + 4 * i) & 0xFF)];
        e[0] = (uint8_t)(60 + 8 * (i / 2));
        e[1] = (uint8_t)i;
        e[2] = 0;
        e[3] = (uint8_t)(x + 8 * (i & 1));
    }
}

// Writes the box the game would have computed: left, top, right, bottom, four bytes for object n.
// They are 8-bit screen coordinates, so an object left of the screen needs a separate put() for
// its true position.
void box(int n, uint8_t l, uint8_t t, uint8_t r, uint8_t b) {
    uint8_t* p = &ram[gr::obj_box + 4 * n];
    p[0] = l;
    p[1] = t;
    p[2] = r;
    p[3] = b;
}

// Expects the sprite at this offset to be moved out of sight: 0xF8 in its y byte. It edits the
// expected snapshot, not the live buffer.
void hidden(machine& m, uint8_t offset) { m.r[gr::oam_buffer + offset] = 0xF8; }

// Reads the signed displacement byte from the program ROM, which is mapped from 0x8000, and adds
// it to the address after the two-byte branch. Taking it from the cartridge keeps the rows free of
// hard-coded targets.
uint16_t branch_target(uint16_t pc) { return (uint16_t)(pc + 2 + (int8_t)cart.prg[pc + 1 - 0x8000]); }

// The branch at pc now taken (or not): its target (or the next instruction) and the
// taken branch's extra cycle.
void taken(machine& m, uint16_t pc) {
    // Starts from a plain run in which the branch fell through. One cycle is added, the 6502's
    // cost for a taken branch whose target is in the same page as the next instruction.
    m.c.pc = branch_target(pc);
    m.c.cycles++;
}

// The reverse of taken(): the plain run took the branch, so its extra cycle is removed. Calling it
// for a row whose plain run already fell through would make the cycle count wrong.
void not_taken(machine& m, uint16_t pc) {
    m.c.pc = (uint16_t)(pc + 2);
    m.c.cycles--;
}

// A cleared together with the flags a load of 0 would set. Carry is left as the plain run had it.
void a_zero(machine& m) {
    m.c.a = 0;
    m.c.z = 1;
    m.c.n = 0;
}

// The flags of CMP #imm with the machine's A.
void cmp(machine& m, uint8_t imm) {
    // Carry means A >= imm, unsigned, and N is bit 7 of the 8-bit difference. For A = 0 against
    // 0x50 carry is clear and N is set, as 0 - 0x50 wraps to 0xB0. Set the machine's A before
    // calling.
    m.c.c = m.c.a >= imm;
    m.c.z = m.c.a == imm;
    m.c.n = ((uint8_t)(m.c.a - imm)) >> 7;
}

// One leg of a row: optionally move pc, optionally prepare registers, run up to an address, then
// execute one instruction there. The legs run one after the other on the same state, so the second
// sees what a hook did in the first.
struct stage {
    uint16_t pc;                      // set before the stage, 0 keeps it
    uint16_t until;                   // run up to this address first, 0 none
    std::function<void()> prep;       // after pc is set
};

// One case of the table. The setup runs on top of base(), and change edits a copy of the run
// without hooks, so a row states only what the hook must do differently, not the whole result.
struct row {
    const char* name;
    std::vector<stage> stages;
    std::function<void()> setup;
    std::function<void(machine&)> change;  // null: nothing changes
    bool other_path = false;               // the game's test then runs another way: cycles differ
};

// Brings RAM and CPU to one fixed state before each run. Each row is run three times and the
// results are compared byte for byte, so nothing may leak from one run to the next.
void base() {
    memset(ram, 0, sizeof ram);
    ram[gr::view_left_page] = SL >> 8;
    ram[gr::view_left_x] = 0;
    ram[gr::view_right_page] = SL >> 8;
    ram[gr::view_right_x] = 0xFF;
    // The parser stands at 0x300 + 320 = 0x440, that is page 4, column 4. The level kept in memory
    // reaches 496 pixels back from there, to 0x250, which is 176 pixels left of the screen. That
    // is more than 64, so the walk setting is the limit unless a row moves the parser.
    ram[gr::parse_page] = (SL + 320) / 256;
    ram[gr::parse_column] = ((SL + 320) % 256) / 16;
    ram[gr::world_index] = 0x77;  // no rebuilt page belongs to this area
    // All objects start on the screen at x 100, so only those a row moves can be in the band. The
    // sprite offsets are 8 bytes apart, room for two sprites; a row that draws several objects
    // with more sprites sets its own offsets.
    for (int k = 0; k < 22; k++) {
        put(k, 100);
        ram[gr::obj_oam_ofs[k]] = (uint8_t)(4 + 8 * k);
    }
    // A y of 0xF8 hides a sprite, so every entry starts hidden and only the sprites a row draws
    // can show a change.
    memset(&ram[gr::oam_buffer], 0xF8, 256);
    cpu.a = cpu.x = cpu.y = 0;
    cpu.s = 0xFD;
    cpu.c = cpu.z = cpu.n = cpu.v = 0;
    cpu.i = 1;
    cpu.nmi = cpu.irq = 0;
    cpu.pending = 0;
    cpu.jammed = 0;
    cpu.cycles = 1000;  // the devices are ahead of it: a step does not move them
}

// Builds the table. Most addresses have a row with the object in the band and one or more controls
// where nothing may change, such as the object on the screen or too far left. In many rows
// ram[obj_slot] or X holds an enemy slot n, whose position is that of object n + 1: slot 5 goes
// with put(6, ...).
std::vector<row> rows() {
    auto one = [](uint16_t pc) { return std::vector<stage>{{pc, 0, nullptr}}; };
    // Starts at the first address and runs to the second, then executes one instruction there, so
    // the hooks at both addresses act within a single run.
    auto pair = [](uint16_t pc, uint16_t back) { return std::vector<stage>{{pc, back, nullptr}}; };
    return {
        {"$ADC6 player's wrapped sprites hidden", one(0xADC6),
         [] {
             put(0, -6);
             sprites(0x04, 8, -6);
         },
         [](machine& m) {
             // Only the even entries, the left column at 250, have wrapped. The right column
             // stands at x 2, really on the screen, and must stay visible.
             for (int i = 0; i < 8; i += 2) hidden(m, (uint8_t)(0x04 + 4 * i));
         }},
        {"$ADC6 player on the screen", one(0xADC6),
         [] {
             put(0, 200);
             sprites(0x04, 8, 200);
         },
         nullptr},
        {"$ADD9 block and misc objects", one(0xADD9),
         [] {
             // An object and its sprite offset do not share an index here: object 9 draws through
             // entry 8, 10 through 9, 13 through 15 and 14 through 16. The offsets are set far
             // enough apart that the sprites do not overlap.
             ram[gr::obj_oam_ofs[8]] = 0x40;
             ram[gr::obj_oam_ofs[9]] = 0x60;
             ram[gr::obj_oam_ofs[15]] = 0x80;
             ram[gr::obj_oam_ofs[16]] = 0x90;
             ram[gr::obj_state[9]] = 1;
             put(9, -12);
             sprites(ram[gr::obj_oam_ofs[8]], 4, -12);
             put(10, -12);  // state 0
             sprites(ram[gr::obj_oam_ofs[9]], 4, -12);
             ram[gr::obj_state[13]] = 1;
             put(13, -4);
             sprites(ram[gr::obj_oam_ofs[15]], 2, -4);
             ram[gr::obj_state[14]] = 0x81;  // negative: not a live misc object
             put(14, -4);
             sprites(ram[gr::obj_oam_ofs[16]], 2, -4);
         },
         [](machine& m) {
             // At -12 both columns have wrapped (244 and 252), so all four sprites go. Object 13
             // at -4 has one at 252 and one at 4, so only its first is hidden. Objects 10 and 14
             // have wrapped sprites as well, but their states make the hook leave them.
             for (int i = 0; i < 4; i++) hidden(m, (uint8_t)(m.r[gr::obj_oam_ofs[8]] + 4 * i));
             hidden(m, m.r[gr::obj_oam_ofs[15]]);
         }},
        {"$ADD9 objects on the screen", one(0xADD9),
         [] {
             ram[gr::obj_oam_ofs[8]] = 0x40;
             ram[gr::obj_oam_ofs[15]] = 0x80;
             ram[gr::obj_state[9]] = 1;
             put(9, 200);
             sprites(ram[gr::obj_oam_ofs[8]], 4, 200);
             ram[gr::obj_state[13]] = 1;
             put(13, 200);
             sprites(ram[gr::obj_oam_ofs[15]], 2, 200);
         },
         nullptr},
        {"$AE52 no scrolling left of the screen", one(0xAE52),
         [] {
             put(0, -20);
             // The low byte of -20 is 236, which passes for the far right and compares above 0x50.
             // The hook must replace it with 0 so that the compare leaves carry clear.
             cpu.a = (uint8_t)-20;
         },
         [](machine& m) {
             m.c.a = 0;
             cmp(m, 0x50);
         }},
        {"$AE52 a stale screen x byte", one(0xAE52),
         [] {
             put(0, 30);
             // A holds 0xF0 although the player is at 30. The expected A is 30, so the value has
             // to come from the object's position and not from the register: 30 is below 0x50,
             // while 0xF0 is above it.
             cpu.a = 0xF0;
         },
         [](machine& m) {
             m.c.a = 30;
             cmp(m, 0x50);
         }},
        {"$AE52 player on the screen", one(0xAE52),
         [] {
             put(0, 120);
             cpu.a = 120;
         },
         nullptr},
        {"$AEB2 in the band: no push-back", one(0xAEB2),
         [] {
             // At -20 the player is inside the 64 pixels, so only A and tmp0 become 0. Position
             // and speed must come out exactly as in the run without the hook.
             put(0, -20);
             cpu.a = 0x80;
             ram[gr::obj_x_speed[0]] = 0xE8;
             ram[gr::keys_leftright] = 2;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[gr::tmp0] = 0;
         }},
        {"$AEB2 beyond the limit: held at it", one(0xAEB2),
         [] {
             put(0, -100);
             cpu.a = 0x80;
             ram[gr::obj_x_speed[0]] = 0xE8;
             ram[gr::keys_leftright] = 2;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[gr::tmp0] = 0;
             // The player is put at 0x300 - 64 = 0x2C0, page 2 and x 0xC0. The speed 0xE8 is -24,
             // still moving left, and is cleared.
             m.r[gr::obj_x_page[0]] = (SL - WALK) >> 8;
             m.r[gr::obj_x[0]] = (uint8_t)(SL - WALK);
             m.r[gr::obj_x_speed[0]] = 0;
         }},
        {"$AEB2 beyond the limit holding Right: speed kept", one(0xAEB2),
         [] {
             put(0, -100);
             cpu.a = 0x80;
             // 0x18 is +24, a speed back towards the screen. The position is held at the limit,
             // but the speed must survive or the player could not pick up speed to leave it.
             ram[gr::obj_x_speed[0]] = 0x18;
             ram[gr::keys_leftright] = 1;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[gr::tmp0] = 0;
             m.r[gr::obj_x_page[0]] = (SL - WALK) >> 8;
             m.r[gr::obj_x[0]] = (uint8_t)(SL - WALK);
         }},
        {"$AEB2 the level limits the walk", one(0xAEB2),
         [] {
             // The parser is now at 0x4C0, and 496 pixels back from it is 0x2D0, 48 left of the
             // screen. The smaller of 48 and 64 is the limit, so a player at -60, which the walk
             // setting alone would allow, is brought back to -48.
             ram[gr::parse_page] = (SL + 448) / 256;  // the level reaches 48 pixels left
             ram[gr::parse_column] = ((SL + 448) % 256) / 16;
             put(0, -60);
             cpu.a = 0x80;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[gr::tmp0] = 0;
             m.r[gr::obj_x_page[0]] = (SL - 48) >> 8;
             m.r[gr::obj_x[0]] = (uint8_t)(SL - 48);
         }},
        {"$AEB2 standing on a carrying platform", one(0xAEB2),
         [] {
             put(0, -20);
             cpu.a = 0x80;
             // The player is at -20 as in the first row of this address, but an active enemy of
             // type 0x24 with its platform byte set is present, and the game's own handling must
             // then run untouched.
             ram[gr::enemy_active[2]] = 1;
             ram[gr::enemy_type[2]] = 0x24;
             ram[gr::enemy_platform[2]] = 3;
         },
         nullptr},
        {"$AEB2 player on the screen", one(0xAEB2),
         [] {
             put(0, 5);
             cpu.a = 0x40;
         },
         nullptr},
        {"$B007 player's box from the screen edge", one(0xB007),
         [] {
             put(0, -6);
             box(0, 0x11, 0x22, 0x33, 0x44);
         },
         [](machine& m) {
             // A box of kind 0 runs from 2 to 13 pixels right of the object, as the on-screen
             // contact rows show. At -6 that is -4 to 7, and the left side is clamped to 0. Top
             // and bottom must keep their values.
             m.r[gr::obj_box[0]] = 0;
             m.r[gr::obj_box[2]] = 7;
         }},
        {"$B007 player on the screen", one(0xB007),
         [] {
             put(0, 100);
             box(0, 0x11, 0x22, 0x33, 0x44);
         },
         nullptr},
        {"$B51B fireballs' wrapped sprites", one(0xB51B),
         [] {
             // Object 7 draws one sprite through entry 13. Object 8, with bit 7 of its state set,
             // draws four through entry 9. At -9 its columns are 247 and 255, both wrapped, so all
             // four are expected hidden.
             ram[gr::obj_oam_ofs[13]] = 0x80;
             ram[gr::obj_oam_ofs[9]] = 0x40;
             ram[gr::obj_state[7]] = 1;
             put(7, -5);
             sprites(ram[gr::obj_oam_ofs[13]], 1, -5);
             ram[gr::obj_state[8]] = 0x80;
             put(8, -9);
             sprites(ram[gr::obj_oam_ofs[9]], 4, -9);
         },
         [](machine& m) {
             hidden(m, m.r[gr::obj_oam_ofs[13]]);
             for (int i = 0; i < 4; i++) hidden(m, (uint8_t)(m.r[gr::obj_oam_ofs[9]] + 4 * i));
         }},
        {"$B51B fireballs on the screen", one(0xB51B),
         [] {
             ram[gr::obj_oam_ofs[13]] = 0x80;
             ram[gr::obj_oam_ofs[9]] = 0x40;
             ram[gr::obj_state[7]] = 1;
             put(7, 200);
             sprites(ram[gr::obj_oam_ofs[13]], 1, 200);
             ram[gr::obj_state[8]] = 0x80;
             put(8, 200);
             sprites(ram[gr::obj_oam_ofs[9]], 4, 200);
         },
         nullptr},
        {"$B593 fireball in the band stays alive", one(0xB593),
         [] {
             ram[gr::obj_slot] = 0;
             ram[gr::obj_box_kind[7]] = 7;
             put(7, -10);
             cpu.a = 0x0C;
         },
         [](machine& m) {
             // A nonzero A with Z clear takes the branch in the plain run. The hook clears A and
             // sets Z, so execution falls through and the fireball is kept.
             a_zero(m);
             not_taken(m, 0xB593);
         }},
        {"$B593 fireball beyond the band", one(0xB593),
         [] {
             ram[gr::obj_box_kind[7]] = 7;
             // -120 is past the 64-pixel limit, so the game's own decision must stand. This keeps
             // the hook from sparing objects at any distance.
             put(7, -120);
             cpu.a = 0x0C;
         },
         nullptr},
        {"$B593 fireball in the screen's right half", one(0xB593),
         [] {
             ram[gr::obj_box_kind[7]] = 7;
             put(7, 200);
             cpu.a = 0x0C;
         },
         nullptr},
        {"$B83C vine in the band", one(0xB83C),
         [] {
             ram[gr::obj_slot] = 5;
             ram[gr::obj_oam_ofs[6]] = 0x40;
             ram[gr::obj_oam_ofs[5]] = 0x80;
             put(6, -20);
             // The vine has two parts, in slots 5 and 4, drawn through sprite entries 6 and 5.
             ram[gr::vine_len] = 2;
             ram[gr::vine_slots[1]] = 5;
             ram[gr::vine_slots[2]] = 4;
             sprites(ram[gr::obj_oam_ofs[6]], 6, -20);
             sprites(ram[gr::obj_oam_ofs[5]], 6, 0x70);
             // Five sprites of the second part stay at ordinary screen positions and one is moved
             // to 0xF0. Only that one is expected hidden, so the decision is made for each sprite
             // by its x byte and not for a whole part.
             ram[gr::oam_buffer + ram[gr::obj_oam_ofs[5]] + 3] = 0xF0;
             cpu.a = 4;
         },
         [](machine& m) {
             for (int i = 0; i < 6; i++) hidden(m, (uint8_t)(m.r[gr::obj_oam_ofs[6]] + 4 * i));
             hidden(m, m.r[gr::obj_oam_ofs[5]]);
             a_zero(m);
             taken(m, 0xB83C);
         }},
        {"$B83C vine in the screen's right half", one(0xB83C),
         [] {
             ram[gr::obj_slot] = 5;
             put(6, 200);
             ram[gr::vine_len] = 1;
             ram[gr::vine_slots[1]] = 5;
             sprites(ram[gr::obj_oam_ofs[6]], 6, 200);
             cpu.a = 4;
         },
         nullptr},
        {"$B878 vine in the band", one(0xB878),
         [] {
             ram[gr::obj_slot] = 5;
             put(6, -20);
             cpu.n = 1;
         },
         [](machine& m) {
             m.c.n = 0;
             not_taken(m, 0xB878);
         }},
        {"$B878 vine in the screen's right half", one(0xB878),
         [] {
             ram[gr::obj_slot] = 5;
             put(6, 200);
             cpu.n = 1;
         },
         nullptr},
        {"$B87C vine in the band", one(0xB87C),
         [] {
             ram[gr::obj_slot] = 5;
             put(6, -20);
         },
         [](machine& m) {
             m.c.c = 1;
             taken(m, 0xB87C);
         }},
        {"$B87C vine in the screen's right half", one(0xB87C),
         [] {
             ram[gr::obj_slot] = 5;
             put(6, 200);
         },
         nullptr},
        {"$CC87 chain in the band", one(0xCC87),
         [] {
             cpu.x = 2;
             put(3, -30);
             cpu.a = 8;
         },
         [](machine& m) {
             a_zero(m);
             not_taken(m, 0xCC87);
         }},
        {"$CC87 chain beyond the band", one(0xCC87),
         [] {
             cpu.x = 2;
             // The low byte of -200 is 56, which looks like a place on the screen. The row checks
             // that the page is taken into account.
             put(3, -200);
             cpu.a = 8;
         },
         nullptr},
        {"$CC87 chain in the screen's right half", one(0xCC87),
         [] {
             cpu.x = 2;
             put(3, 200);
             cpu.a = 8;
         },
         nullptr},
        {"$CCC8 chain sprite hidden", one(0xCCC8),
         [] {
             ram[gr::obj_slot] = 2;
             put(3, -30);
             // Y is the offset of the sprite in the buffer at 0x200, so its y byte is at 0x240.
             cpu.y = 0x40;
             ram[0x240] = 100;
         },
         [](machine& m) { m.r[0x240] = 0xF8; }},
        {"$CCC8 chain on the screen", one(0xCCC8),
         [] {
             ram[gr::obj_slot] = 2;
             put(3, 30);
             cpu.y = 0x40;
             ram[0x240] = 100;
         },
         nullptr},
        {"$CD29 chain part in the band kept", one(0xCD29),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 20);
             // The part's x is only 8 bits, so its true place is the one nearest the chain's
             // centre. From 20 to 0xF0 the signed 8-bit distance is -36, which gives 20 - 36 =
             // -16.
             ram[gr::tmp6] = 0xF0;  // the part at -16
             cpu.a = 0x70;
         },
         [](machine& m) {
             m.c.a = 0;
             cmp(m, 0x59);
         }},
        {"$CD29 chain part beyond the band hidden", one(0xCD29),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, -100);
             // The centre's low byte is 156 and the part's is 106, a distance of -50, so the part
             // is at -150, past the limit. A becomes 0xFF, above the 0x59 it is compared with,
             // although the game's own 0x10 would have been below it.
             ram[gr::tmp6] = (uint8_t)-150;
             cpu.a = 0x10;
         },
         [](machine& m) {
             m.c.a = 0xFF;
             cmp(m, 0x59);
         }},
        {"$CD29 chain on the screen", one(0xCD29),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 100);
             ram[gr::tmp6] = 120;
             cpu.a = 0x10;
         },
         nullptr},
        {"$CD49 part's sprite hidden", one(0xCD49),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 20);
             ram[gr::tmp6] = 0xF0;
             cpu.y = 0x48;
             ram[0x248] = 90;
         },
         [](machine& m) { m.r[0x248] = 0xF8; }},
        {"$CD49 part on the screen", one(0xCD49),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 100);
             ram[gr::tmp6] = 110;
             cpu.y = 0x48;
             ram[0x248] = 90;
         },
         nullptr},
        {"$CD87 part in the band", one(0xCD87),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 20);
             ram[gr::tmp6] = 0xF0;
             cpu.c = 1;
         },
         [](machine& m) {
             m.c.c = 0;
             not_taken(m, 0xCD87);
         }},
        {"$CD87 part on the screen", one(0xCD87),
         [] {
             ram[gr::obj_slot] = 1;
             put(2, 200);
             // The same byte 0xF0 as in the row before, but with the centre at 200 the nearest
             // place is 240, on the screen. Only the centre tells the two cases apart.
             ram[gr::tmp6] = 0xF0;
             cpu.c = 1;
         },
         nullptr},
        {"$CD94 player in the band is far from the part", one(0xCD94),
         [] {
             put(0, -40);
             // The player's sprite x byte is 216, the same as the part's, so in 8 bits they stand
             // on top of each other. In truth one is at -40 and the other at 216, 256 pixels
             // apart, and A = 0x80 with N set must report them as far apart.
             ram[0x207] = (uint8_t)-40;
             ram[gr::obj_slot] = 1;
             put(2, 200);
             ram[gr::tmp6] = (uint8_t)216;
             cpu.a = 4;
         },
         [](machine& m) {
             m.c.a = 0x80;
             m.c.n = 1;
             m.c.z = 0;
             not_taken(m, 0xCD94);
         }},
        {"$CD94 player and part on the screen", one(0xCD94),
         [] {
             put(0, 100);
             ram[0x207] = 100;
             ram[gr::obj_slot] = 1;
             put(2, 100);
             ram[gr::tmp6] = 104;
             cpu.a = 4;
         },
         nullptr},
        {"$D4E8 score at the player in the band", one(0xD4E8),
         [] {
             put(0, -20);
             // The low byte 236 would put the score at the right side of the screen. The expected
             // value is 0, the left edge, both in A and in the byte stored at 0x0117 + X.
             cpu.a = (uint8_t)-20;
             cpu.x = 2;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[0x0117 + 2] = 0;
         }},
        {"$D4E8 player on the screen", one(0xD4E8),
         [] {
             put(0, 20);
             cpu.a = 20;
             cpu.x = 2;
         },
         nullptr},
        {"$D66A enemy in the band keeps contact", one(0xD66A),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, -20);
             cpu.a = 3;
         },
         [](machine& m) {
             a_zero(m);
             not_taken(m, 0xD66A);
         }},
        {"$D66A contact bits above 15", one(0xD66A),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, -20);
             // The same enemy at -20 as in the row before, but a value of 0x20 is left alone, so
             // the game's reaction to it still happens.
             cpu.a = 0x20;
         },
         nullptr},
        {"$D66A enemy in the screen's right half", one(0xD66A),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, 200);
             cpu.a = 3;
         },
         nullptr},
        {"$D9A5 enemy in the band keeps contact", one(0xD9A5),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, -20);
             cpu.a = 15;
         },
         [](machine& m) {
             a_zero(m);
             not_taken(m, 0xD9A5);
         }},
        {"$D9A5 enemy in the screen's right half", one(0xD9A5),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, 200);
             cpu.a = 15;
         },
         nullptr},
        {"$D9C6 enemy in the band keeps contact", one(0xD9C6),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, -20);
             cpu.a = 1;
         },
         [](machine& m) {
             a_zero(m);
             not_taken(m, 0xD9C6);
         }},
        {"$D9C6 enemy in the screen's right half", one(0xD9C6),
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, 200);
             cpu.a = 1;
         },
         nullptr},
        {"$D673-$D676 fireball hits an enemy in the band", pair(0xD673, 0xD676),
         [] {
             ram[gr::obj_slot] = 0;
             ram[gr::tmp1] = 1;
             ram[gr::obj_box_kind[7]] = 7;
             ram[gr::obj_box_kind[2]] = 3;
             put(7, -6);
             put(2, -10);
             // The true spans are -6 to 1 for the fireball and -7 to 2 for the enemy, which
             // overlap, as do the heights 100 to 107 and 103 to 115. The bytes given here put the
             // enemy at 0x40 to 0x48, so the game alone finds no hit and only the hook can set
             // carry.
             box(7, 0, 100, 1, 107);  // the game's 8-bit boxes miss each other
             box(2, 0x40, 103, 0x48, 115);
             // X and Y are byte offsets into the boxes, four bytes per object.
             cpu.y = 7 * 4;
             cpu.x = 2 * 4;
         },
         [](machine& m) { m.c.c = 1; }, true},
        {"$D673-$D676 a pair too far apart for 8 bits", pair(0xD673, 0xD676),
         [] {
             ram[gr::obj_box_kind[7]] = 7;
             ram[gr::obj_box_kind[2]] = 3;
             put(7, -6);
             // -6 and 250 have the same low byte, 0xFA, but are 256 pixels apart. The hook must
             // work with full positions and leave carry to the game.
             put(2, 250);
             box(7, 0, 100, 1, 107);
             box(2, 0xFD, 103, 0xFF, 115);
             ram[gr::tmp1] = 1;
             cpu.y = 7 * 4;
             cpu.x = 2 * 4;
         },
         nullptr},
        {"$D673-$D676 both on the screen", pair(0xD673, 0xD676),
         [] {
             ram[gr::tmp1] = 1;
             ram[gr::obj_box_kind[7]] = 7;
             ram[gr::obj_box_kind[2]] = 3;
             put(7, 100);
             put(2, 96);
             box(7, 100, 100, 107, 107);
             box(2, 99, 103, 108, 115);
             cpu.y = 7 * 4;
             cpu.x = 2 * 4;
         },
         nullptr},
        {"$D9CF-$D9D2 two enemies meet in the band", pair(0xD9CF, 0xD9D2),
         [] {
             ram[gr::obj_slot] = 0;
             ram[gr::tmp1] = 1;
             ram[gr::obj_box_kind[1]] = 3;
             ram[gr::obj_box_kind[2]] = 3;
             put(1, -10);
             put(2, -14);
             // At -10 and -14 the true spans are -7 to 2 and -11 to -2, which meet, while the
             // 8-bit boxes do not.
             box(1, 0, 103, 2, 115);
             box(2, 0x50, 103, 0x58, 115);
             cpu.y = 1 * 4;
             cpu.x = 2 * 4;
         },
         [](machine& m) { m.c.c = 1; }, true},
        {"$D9CF-$D9D2 two enemies on the screen", pair(0xD9CF, 0xD9D2),
         [] {
             ram[gr::obj_slot] = 0;
             ram[gr::tmp1] = 1;
             ram[gr::obj_box_kind[1]] = 3;
             ram[gr::obj_box_kind[2]] = 3;
             put(1, 100);
             put(2, 140);
             box(1, 103, 103, 112, 115);
             box(2, 143, 103, 152, 115);
             cpu.y = 1 * 4;
             cpu.x = 2 * 4;
         },
         nullptr},
        {"$D7C8-$D7CB player touches an enemy in the band", pair(0xD7C8, 0xD7CB),
         [] {
             ram[gr::obj_slot] = 1;
             ram[gr::obj_box_kind[0]] = 0;
             ram[gr::obj_box_kind[2]] = 3;
             put(0, -4);
             put(2, -12);
             // The player spans -2 to 9 and the enemy -9 to 0, so they touch. X stays 0 from
             // base(), the offset of the player's box.
             box(0, 0, 108, 9, 131);
             box(2, 0x30, 103, 0x3C, 115);
             cpu.y = 2 * 4;
         },
         [](machine& m) { m.c.c = 1; }, true},
        {"$D7C8-$D7CB player and enemy on the screen", pair(0xD7C8, 0xD7CB),
         [] {
             ram[gr::obj_slot] = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(0, 100);
             put(2, 150);
             box(0, 102, 108, 113, 131);
             box(2, 153, 103, 162, 115);
             cpu.y = 2 * 4;
         },
         nullptr},
        {"$D734 player's box left of the screen", one(0xD734),
         [] {
             // At -30 the player's box ends at -17, wholly left of the screen. Carry is set on
             // entry, so the plain run falls through; the hook must clear it for the branch to be
             // taken.
             put(0, -30);
             cpu.c = 1;
         },
         [](machine& m) {
             m.c.c = 0;
             taken(m, 0xD734);
         }},
        {"$D734 player on the screen", one(0xD734),
         [] {
             put(0, 30);
             cpu.c = 1;
         },
         nullptr},
        {"$DACA player's box left of the screen", one(0xDACA),
         [] {
             put(0, -30);
             cpu.c = 1;
         },
         [](machine& m) {
             m.c.c = 0;
             taken(m, 0xDACA);
         }},
        {"$DACA player on the screen", one(0xDACA),
         [] {
             put(0, 30);
             cpu.c = 1;
         },
         nullptr},
        {"$DAF6 player's box left of the screen", one(0xDAF6),
         [] {
             put(0, -30);
             cpu.c = 1;
         },
         [](machine& m) {
             m.c.c = 0;
             // This branch has the opposite sense: cleared carry makes it fall through, where the
             // plain run took it.
             not_taken(m, 0xDAF6);
         }},
        {"$DAF6 player on the screen", one(0xDAF6),
         [] {
             put(0, 30);
             cpu.c = 1;
         },
         nullptr},
        {"$D7B7-$D7F4 contact with an enemy in the band", {{0xD7B7, 0, nullptr}, {0xD7F4, 0, [] {
                                                                 // pc is moved straight to the second address, so the
                                                                 // code between is not run and its effect on A and
                                                                 // the flags is set by hand. RAM is kept from the
                                                                 // first leg.
                                                                 cpu.a = 1;  // as ORA enemy_contact leaves it
                                                                 cpu.z = 0;
                                                                 cpu.n = 0;
                                                             }}},
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, -20);
             put(0, 10);
             ram[gr::obj_contact_bits[2]] = 0xFE;
             cpu.a = 1;
         },
         [](machine& m) {
             a_zero(m);
             not_taken(m, 0xD7F4);
             m.c.cycles--;  // the branch at $D7B7 not taken either
         }},
        {"$D7B7-$D7F4 enemy on the screen", {{0xD7B7, 0, nullptr}, {0xD7F4, 0, [] {
                                                  cpu.a = 1;
                                                  cpu.z = 0;
                                                  cpu.n = 0;
                                              }}},
         [] {
             cpu.x = 1;
             ram[gr::obj_box_kind[2]] = 3;
             put(2, 100);
             put(0, 10);
             cpu.a = 1;
         },
         nullptr},
        {"$D978 score at an enemy in the band", one(0xD978),
         [] {
             ram[gr::obj_slot] = 2;
             put(3, -20);
             cpu.a = (uint8_t)-20;
             cpu.x = 2;
         },
         [](machine& m) {
             m.c.a = 0;
             m.r[0x0117 + 2] = 0;
         }},
        {"$D978 enemy on the screen", one(0xD978),
         [] {
             ram[gr::obj_slot] = 2;
             put(3, 20);
             cpu.a = 20;
             cpu.x = 2;
         },
         nullptr},
        {"$DE13 climbing onto an object left of the screen", one(0xDE13),
         [] {
             ram[gr::enemy_active[5]] = 1;
             ram[gr::enemy_type[5]] = 0x2F;
             put(6, -40);
             cpu.a = 4;
         },
         [](machine& m) {
             // The page is corrected by the distance in pages from the object to the screen: 0x300
             // - 40 is in page 2, so 4 + 2 - 3 = 3. For an object in the screen's own page the
             // correction is 0, which is why the next row expects no change.
             m.c.a = (uint8_t)(4 + ((SL - 40) >> 8) - (SL >> 8));
             m.r[gr::obj_x_page[0]] = m.c.a;
         }},
        {"$DE13 the object on the screen", one(0xDE13),
         [] {
             ram[gr::enemy_active[5]] = 1;
             ram[gr::enemy_type[5]] = 0x2F;
             put(6, 40);
             cpu.a = 4;
         },
         nullptr},
    };
}

// Executes a single instruction at cpu.pc in the chosen mode.
void step(int native) {
    if (native) {
        ppu.frame_done = 1;  // the routine stops after one instruction
        // The assertion leaves only this function; the caller goes on, and its step limit ends the
        // loop if pc never advances.
        ASSERT_EQ(recomp_run(), 1) << "no routine at $" << std::hex << cpu.pc;
    } else {
        cpu_step();
    }
}

// Runs one row from a fresh state and returns the result. The walk setting and the hooks are set
// on every call, so the order of the calls does not matter.
machine run_row(const row& r, int native, int hooked, int walk) {
    base();
    r.setup();
    widescreen_walk = walk;
    if (hooked) bandwalk_attach(1);
    else bandwalk_attach(0);
    for (const stage& s : r.stages) {
        if (s.pc) cpu.pc = s.pc;
        if (s.prep) s.prep();
        // Skipped when until is 0. The count keeps a run that takes an unexpected path from
        // looping forever, and the failure names the row.
        for (int n = 0; s.until && cpu.pc != s.until; n++) {
            step(native);
            if (n > 200) {
                ADD_FAILURE() << r.name << ": never reached $" << std::hex << s.until;
                break;
            }
        }
        step(native);
    }
    machine m = capture();
    // The hooks are attached again after the snapshot, whatever this run used, so nothing that
    // follows finds them missing.
    bandwalk_attach(1);
    return m;
}

// The parameter selects the mode, 0 interpreted and 1 native, and goes to the loader as well as to
// each run. The cartridge must be loaded before any row, as branch_target() reads it.
class BandWalk : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(wide_load(0, GetParam()), 0); }
    void TearDown() override { wide_reset(); }
};

// Each row is run without hooks, with hooks and a walk of 0, and with hooks and a walk of 64. The
// first gives the reference, the second must equal it in cycles too, and the third must equal it
// after the row's change.
TEST_P(BandWalk, EveryPatchAddress) {
    std::set<uint16_t> covered;
    for (const row& r : rows()) {
        SCOPED_TRACE(r.name);
        covered.insert(r.stages.front().pc);
        if (r.stages.front().until) covered.insert(r.stages.front().until);
        for (const stage& s : r.stages) covered.insert(s.pc);
        machine plain = run_row(r, GetParam(), 0, WALK);
        machine off = run_row(r, GetParam(), 1, 0);
        EXPECT_EQ(diff(plain, off), "") << "with widescreen_walk 0";
        machine got = run_row(r, GetParam(), 1, WALK);
        machine want = plain;
        if (r.change) {
            r.change(want);
            // A change that leaves the reference as it was would let the row pass without testing
            // the hook, so that is a failure too.
            EXPECT_NE(diff(plain, want), "") << "the row expects no change";
            // Cycles are taken from the run itself in these rows, so they are not checked;
            // everything else still is.
            if (r.other_path) want.c.cycles = got.c.cycles;
        }
        EXPECT_EQ(diff(want, got), "");
    }
    covered.erase(0);
    std::set<uint16_t> sites;
    // The list of patch addresses ends with a 0.
    for (const uint16_t* p = bandwalk_sites(); *p; p++) sites.insert(*p);
    EXPECT_EQ(sites.size(), 34u);
    // $9687 (collision of the rebuilt page) is run by the game itself in the widescreen test.
    sites.erase(0x9687);
    // The sets must match both ways: a patch address without a row fails, and so does a row whose
    // address is no longer patched.
    EXPECT_EQ(covered, sites);
}

INSTANTIATE_TEST_SUITE_P(Modes, BandWalk, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "native" : "interpreted"; });

// Calls the patch at 0x9687 directly, with one condition at a time made wrong, and looks at RAM
// after each call. The last call has them all right and must change something, which shows that
// the earlier ones were held back by their condition.
TEST(BandWalkArea, StartPageOnlyOutsideTheSandbox) {
    ASSERT_EQ(wide_load(1, 0), 0);
    widescreen_walk = WALK;
    ASSERT_EQ(wide_until_play(20), 0);
    uint8_t before[2048];
    // The map is cleared before the copy is taken, so collision written by the patch shows up as a
    // difference.
    memset(&ram[gr::metatile_map], 0, 416);
    memcpy(before, ram, sizeof before);
    // In the sandbox, or with page 0, the collision of the rebuilt page is not given.
    cpu.a = 1;
    sys.sandbox = 1;
    bandwalk_patch(0x9687);
    // Switched off before the check, so the calls below are not held back by it.
    sys.sandbox = 0;
    EXPECT_EQ(memcmp(before, ram, sizeof before), 0);
    cpu.a = 0;
    bandwalk_patch(0x9687);
    EXPECT_EQ(memcmp(before, ram, sizeof before), 0);
    widescreen_walk = 0;
    cpu.a = 1;
    bandwalk_patch(0x9687);
    EXPECT_EQ(memcmp(before, ram, sizeof before), 0);
    widescreen_walk = WALK;
    bandwalk_patch(0x9687);
    EXPECT_NE(memcmp(before, ram, sizeof before), 0);
    // A is an input to the patch and must be the same afterwards, as the game goes on using it.
    EXPECT_EQ(cpu.a, 1);
    wide_reset();
}

}  // namespace
