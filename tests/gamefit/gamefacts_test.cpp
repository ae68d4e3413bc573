// The game told by what its dump must hold: the program by opcodes, call and jump targets and
// vectors at the game's addresses, the chips of a MAME set by the facts of their slots, and
// the second character bank by the area loader's lists and the default best score.
#include <gtest/gtest.h>
#include "cart/cart_fixtures.h"
#include "dumps/gamefacts.h"
#include "dumps/routine_map.h"
#include <string>
#include <vector>

namespace {

const bytes& shape() {
    static bytes img = read_file(QUILL_ROM_DIR "/game_shape.nes");
    return img;
}

const uint8_t* prg_of(const bytes& img) { return img.data() + 16; }

int is_game(const bytes& img, std::string* why = nullptr) {
    char w[200] = "";
    int r = gamefacts_image(prg_of(img), 0x8000, prg_of(img) + 0x8000, 0x4000, w, sizeof w);
    if (why) *why = w;
    return r;
}

bytes with_byte(bytes img, uint16_t addr, uint8_t v) {
    img[16 + (addr - 0x8000u)] = v;
    return img;
}

// The bytes of the program that steer control or name an instruction, by the translator's
// walk over it: every opcode it decodes, the operands of its calls, jumps and branches, and
// the vectors.
std::vector<uint8_t> control_bytes(const bytes& img) {
    rt_map map;
    EXPECT_EQ(rt_map_read(QUILL_SOURCE_DIR "/native/prg_8000.map", map), 0);
    rt_rom rom;
    rom.prg.assign(img.begin() + 16, img.begin() + 16 + 0x8000);
    rt_program prog;
    rt_partition(rom, map, prog);
    std::vector<uint8_t> mark(0x8000, 0);
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++) {
        if (prog.owner[a] < 0) continue;
        rt_insn in;
        rt_decode(rom, a, in);
        mark[a - 0x8000] = 1;
        const cpu_map::opcode op = cpu_map::at(in.op);
        bool steers = op.kind == cpu_map::JSR || op.kind == cpu_map::JMP || cpu_map::class_of(op.kind) == cpu_map::BRANCH;
        if (steers)
            for (int k = 1; k < in.len; k++) mark[a + k - 0x8000] = 1;
    }
    for (uint32_t a = 0xFFFA; a <= 0xFFFF; a++) mark[a - 0x8000] = 1;
    return mark;
}

TEST(GameFacts, TheGameShapedProgramIsTheGameAndOthersSayWhy) {
    const bytes& img = shape();
    ASSERT_FALSE(img.empty());
    std::string why;
    EXPECT_EQ(is_game(img, &why), 1) << why;
    struct {
        const char* name;
        bytes image;
        int game;
        const char* says;  // the start of the reason
    } cases[] = {
        {"other tick lengths", with_byte(with_byte(img, 0xB634, 0x07), 0xB63B, 0x05), 1, ""},
        {"a jump table's entry moved", with_byte(img, 0x8267, (uint8_t)(img[16 + 0x267] + 1)), 1, ""},
        {"the NMI vector moved", with_byte(img, 0xFFFA, 0x0B), 0, "its program is not the game's: no NMI vector $810A"},
        {"the jump-table routine's TAY gone", with_byte(img, 0x90BC, 0xAA), 0, "its program is not the game's: no TAY"},
        {"the indirect jump through another cell", with_byte(img, 0x90CE, 0x08), 0,
         "its program is not the game's: no JMP ($0006)"},
        {"a dispatcher calls elsewhere", with_byte(img, 0xC7D3, 0xBC), 0,
         "its program is not the game's: no JSR $90BB of a dispatcher at $C7D2"},
        {"the RTI gone", with_byte(img, 0x81FD, 0x60), 0, "its program is not the game's: no RTI"},
        {"the idle loop jumps on", with_byte(img, 0x808C, 0x8E), 0, "its program is not the game's: no idle loop"},
        {"a tick length loaded from memory", with_byte(img, 0xB63A, 0xAD), 0, "its program is not the game's: no LDA #"},
        {"a band-walk site's branch another", with_byte(img, 0xD7F4, 0xF0), 0, "its program is not the game's: no BNE at $D7F4"},
        {"a program of 16 KiB", make_ines(1, 2), 0, "its program is not 32 KiB"},
        {"8 KiB of character data", make_ines(2, 1), 0, "its character data is not 16 KiB"},
        {"another program", make_ines(2, 2, 0, 0, nullptr, 7), 0, "its program is not the game's"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool full = c.image.size() == 16 + 0xC000;
        char w[200] = "";
        size_t prg = full ? 0x8000 : (size_t)c.image[4] * 16384, chr = full ? 0x4000 : (size_t)c.image[5] * 8192;
        EXPECT_EQ(gamefacts_image(c.image.data() + 16, prg, c.image.data() + 16 + prg, chr, w, sizeof w), c.game);
        EXPECT_EQ(std::string(w).rfind(c.says, 0), 0u) << w;
    }
}

// Whether a dump is the game never rests on a byte the program reads as data or on the
// operand of an instruction that only moves data: every byte the facts look at is an
// opcode, a call's, jump's or branch's operand, or a vector; any other byte of the game
// may be anything; and each byte the facts look at is needed.
TEST(GameFacts, OnlyOpcodesTargetsAndVectorsCount) {
    const bytes& img = shape();
    std::vector<uint8_t> control = control_bytes(img);
    std::vector<uint8_t> looked(0x8000);
    gamefacts_mark(looked.data());
    int facts = 0, free_bytes = 0;
    for (uint32_t i = 0; i < 0x8000; i++) {
        uint16_t addr = (uint16_t)(0x8000 + i);
        if (looked[i]) {
            facts++;
            EXPECT_TRUE(control[i]) << "a fact at $" << std::hex << addr << " is no opcode, target or vector";
            EXPECT_EQ(gamefacts_program(with_byte(img, addr, (uint8_t)(img[16 + i] ^ 0xFF)).data() + 16, nullptr, 0), 0)
                << "$" << std::hex << addr << " is looked at but not needed";
            continue;
        }
        if (control[i]) continue;
        free_bytes++;
        bytes other = img;
        other[16 + i] ^= 0xFF;
        ASSERT_EQ(gamefacts_program(prg_of(other), nullptr, 0), 1) << "the decision rests on $" << std::hex << addr;
    }
    // Enough bytes that no other program holds them all by chance; most of the program free.
    EXPECT_GE(facts, 128);
    EXPECT_GT(free_bytes, 8000);
}

// The four program chips of a set go to their slots by their own facts alone.
TEST(GameFacts, EachProgramChipHoldsOnlyItsOwnSlotsFacts) {
    const bytes& img = shape();
    for (int chip = 0; chip < 6; chip++)
        for (int slot = 0; slot < 4; slot++) {
            SCOPED_TRACE("chip " + std::to_string(chip) + " slot " + std::to_string(slot));
            EXPECT_EQ(gamefacts_slot(img.data() + 16 + chip * 0x2000, slot), chip == slot ? 1 : 0);
        }
    EXPECT_EQ(gamefacts_slot(img.data() + 16, 4), 0);
}

// The second character bank holds the lists the area tables point at, each ended by its
// marker within its 256-byte block (the area list only after its two header bytes), and
// the default best score as six digits; the first bank does not.
TEST(GameFacts, TheSecondCharacterBankHoldsTheListsAndTheBestScore) {
    const bytes& img = shape();
    const uint8_t* prg = prg_of(img);
    bytes bank0(img.begin() + 16 + 0x8000, img.begin() + 16 + 0xA000), bank1(img.begin() + 16 + 0xA000, img.end());
    char why[200] = "";
    EXPECT_EQ(gamefacts_chr_bank1(prg, bank1.data(), why, sizeof why), 1) << why;
    EXPECT_EQ(gamefacts_chr_bank1(prg, bank0.data(), why, sizeof why), 0);
    // The first area code's lists, through the tables as the loader reads them.
    uint8_t code = prg[GAME_AREA_CODE_TABLE - 0x8000];
    int kind = code >> 5 & 3, sub = code & 0x1F;
    int erow = prg[GAME_ENEMY_ADDR_START - 0x8000 + kind] + sub, arow = prg[GAME_AREA_ADDR_START - 0x8000 + kind] + sub;
    uint16_t enemy = (uint16_t)(prg[GAME_ENEMY_ADDR_TABLE - 0x8000 + 2 * erow] | prg[GAME_ENEMY_ADDR_TABLE - 0x8000 + 2 * erow + 1] << 8);
    uint16_t area = (uint16_t)(prg[GAME_AREA_ADDR_TABLE - 0x8000 + 2 * arow] | prg[GAME_AREA_ADDR_TABLE - 0x8000 + 2 * arow + 1] << 8);
    // A block of 256 bytes from a list's start without the list's end marker.
    auto no_end = [&](uint16_t at, uint8_t marker) {
        bytes b = bank1;
        for (int i = 0; i < 256; i++)
            if (b[at + i] == marker) b[at + i] = 0;
        return b;
    };
    auto with = [&](int at, uint8_t v) {
        bytes b = bank1;
        b[(size_t)at] = v;
        return b;
    };
    struct {
        const char* name;
        bytes bank;
        const char* says;
    } cases[] = {
        {"an enemy list without its end", no_end(enemy, 0xFF), "the enemy list of area code"},
        {"an area list without its end", no_end(area, 0xFD), "the area list of area code"},
        {"an area list ended in its header", with(area + 1, 0xFD), "the area list of area code"},
        {"a best-score digit of ten", with(GAME_BEST_SCORE_CHR + 5, 10), "the default best score"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        why[0] = 0;
        EXPECT_EQ(gamefacts_chr_bank1(prg, c.bank.data(), why, sizeof why), 0);
        EXPECT_EQ(std::string(why).rfind(c.says, 0), 0u) << why;
    }
    // A list that ends only in the last byte of its 256-byte block still ends.
    bytes b = bank1;
    for (int i = 0; i < 255; i++) b[enemy + i] = (uint8_t)i;
    b[enemy + 255] = 0xFF;
    EXPECT_EQ(gamefacts_chr_bank1(prg, b.data(), why, sizeof why), 1) << why;
    b[enemy + 255] = 0;
    if (enemy + 256 < 0x2000) b[enemy + 256] = 0xFF;
    EXPECT_EQ(gamefacts_chr_bank1(prg, b.data(), why, sizeof why), 0);
}

}  // namespace
