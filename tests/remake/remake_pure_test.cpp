// The pure pieces: object-list conversion and keys, area matching, metatile alignment,
// song lookup.
#include <gtest/gtest.h>
#include <vector>
#include "remake_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

// The converted list is a two-byte header, then objects, then 0xFD. A one-byte source gets 0 for
// its second header byte, and a source with no end byte gains one.
TEST(RemakePure, ToVelmoraFormat) {
    struct row { bytes src; bytes want; };
    // An object whose first byte ends in nibble F grows from two bytes to three: 3F 45 becomes 3F
    // F5 40, the low nibble of 45 going under an F and its high nibble into the third byte.
    const row rows[] = {
        {{0x12}, {0x12, 0x00, 0xFD}},
        {{0x12, 0x34, 0xFD}, {0x12, 0x34, 0xFD}},
        {{0x01, 0x02, 0x10, 0x20, 0x3F, 0x45, 0xFD}, {0x01, 0x02, 0x10, 0x20, 0x3F, 0xF5, 0x40, 0xFD}},
        {{0x01, 0x02, 0x10, 0x20, 0xFD, 0x00, 0x30, 0x40}, {0x01, 0x02, 0x10, 0x20, 0xFD}},
        {{0x01, 0x02, 0x10, 0x20, 0x30}, {0x01, 0x02, 0x10, 0x20, 0xFD}},   // a half object is ignored
    };
    for (const row& r : rows) {
        uint8_t out[1536];
        int n = to_velmora_format(r.src.data(), (int)r.src.size(), out);
        EXPECT_EQ(bytes(out, out + n), r.want);
    }
    // Uncapped, this would need 2 + 3 x 1000 + 1 = 3003 bytes. With 511 objects it is exactly
    // 1536, with 510 it is 1533, so the output must stop on a whole object and still have room for
    // the end byte.
    bytes big(2 + 2 * 1000, 0x0F);              // every object grows by a byte
    uint8_t out[1536];
    int n = to_velmora_format(big.data(), (int)big.size(), out);
    EXPECT_LE(n, 1536);
    EXPECT_GE(n, 1533);
    EXPECT_EQ(out[n - 1], 0xFD);
}

TEST(RemakePure, ObjectKeys) {
    struct row { bytes list; std::vector<uint16_t> want; };
    // Keys begin after the two header bytes. The three-byte form folds back to the two-byte value,
    // 2F F5 40 giving 0x2F45, so both encodings of an object compare equal.
    const row rows[] = {
        {{0x00, 0x00, 0xFD}, {}},
        {{0x00, 0x00, 0x12, 0x34, 0xFD}, {0x1234}},
        {{0x00, 0x00, 0x2F, 0xF5, 0x40, 0x47, 0x81, 0xFD}, {0x2F45, 0x4781}},
        {{0x00, 0x00, 0x12, 0x34, 0x56}, {0x1234}},
        {{0x00, 0x00, 0x2F, 0xF5}, {0x2F05}},             // the third byte past the end reads 0
    };
    for (const row& r : rows) {
        uint16_t keys[512];
        int n = object_keys(r.list.data(), (int)r.list.size(), keys);
        EXPECT_EQ(std::vector<uint16_t>(keys, keys + n), r.want);
    }
}

TEST(RemakePure, AreaMatching) {
    struct lcs_row { std::vector<uint16_t> a, b; int want; };
    // Order counts, so a reversed list shares just one key. The repeated 5 in the last row can't
    // be matched twice against a single 5.
    const lcs_row lcs[] = {
        {{}, {1, 2}, 0}, {{1, 2, 3}, {1, 2, 3}, 3}, {{1, 2, 3, 4}, {2, 4}, 2}, {{1, 2, 3}, {3, 2, 1}, 1},
        {{5, 1, 5, 2}, {1, 2, 5}, 2},
    };
    for (const lcs_row& r : lcs)
        EXPECT_EQ(keys_lcs(r.a.data(), (int)r.a.size(), r.b.data(), (int)r.b.size()), r.want);
    std::vector<uint16_t> longer(300, 9);
    EXPECT_EQ(keys_lcs(longer.data(), 300, longer.data(), 300), 256);  // the first 256 of each

    // Similarity is in thousandths: two of four keys shared gives 500. Sharing a position lifts a
    // score of 0 to 499, just under that half, and two empty lists must not divide by zero.
    std::vector<uint16_t> a = {1, 2, 3, 4}, b = {1, 2, 9, 9}, c = {7, 8};
    EXPECT_EQ(area_similarity(a.data(), 4, a.data(), 4, 0), 1000);
    EXPECT_EQ(area_similarity(a.data(), 4, b.data(), 4, 0), 500);
    EXPECT_EQ(area_similarity(a.data(), 4, c.data(), 2, 0), 0);
    EXPECT_EQ(area_similarity(a.data(), 4, c.data(), 2, 1), 499);      // the same position
    EXPECT_EQ(area_similarity(a.data(), 0, c.data(), 0, 1), 499);

    // With a length of 1 the grade is 0 even though the two words are equal.
    EXPECT_EQ(area_grade(1, 0, 0), 0);            // only the end byte
    EXPECT_EQ(area_grade(3, 0x105, 0x105), 3);
    // An equal high byte (2) outranks an equal low byte (1).
    EXPECT_EQ(area_grade(3, 0x105, 0x106), 2);
    EXPECT_EQ(area_grade(3, 0x205, 0x105), 1);
    EXPECT_EQ(area_grade(3, 0x205, 0x106), 0);

    // Candidates are index, grade and similarity; the 7 passed below comes back when there are
    // none.
    struct pick_row { std::vector<area_candidate> c; int want; };
    const pick_row picks[] = {
        {{}, 7},
        {{{4, 2, 600}, {5, 2, 600}}, 4},          // full tie: the first scored
        {{{4, 2, 900}, {5, 3, 0}}, 5},            // grade first
        {{{4, 3, 0}, {5, 3, 499}}, 5},            // own position beats 0 elsewhere
        {{{4, 3, 500}, {5, 3, 499}}, 4},          // ... but not 500
    };
    for (const pick_row& p : picks) EXPECT_EQ(area_pick(p.c.data(), (int)p.c.size(), 7), p.want);
}

TEST(RemakePure, MetatileAlignment) {
    uint8_t arcade[4][4];
    uint16_t same[4][4], shifted[5][4], partial[4][4];
    for (int i = 0; i < 4; i++)
        for (int t = 0; t < 4; t++) {
            arcade[i][t] = (uint8_t)(i * 4 + t);
            same[i][t] = (uint16_t)(0x1C00 | (i * 4 + t));   // bits above 9 are not the tile
            // Group 0 of this set matches nothing, so each arcade group has to map one further on.
            shifted[i + 1][t] = (uint16_t)(i * 4 + t);
            // Two matching tiles of four are enough to keep a group aligned.
            partial[i][t] = (uint16_t)(t < 2 ? i * 4 + t : 0x3FF);
        }
    for (int t = 0; t < 4; t++) shifted[0][t] = 0x3FF;
    int8_t map[64];
    align_group(arcade, 4, same, 4, map);
    EXPECT_EQ(std::vector<int8_t>(map, map + 4), (std::vector<int8_t>{0, 1, 2, 3}));
    align_group(arcade, 4, shifted, 5, map);
    EXPECT_EQ(std::vector<int8_t>(map, map + 4), (std::vector<int8_t>{1, 2, 3, 4}));
    align_group(arcade, 4, partial, 4, map);
    EXPECT_EQ(std::vector<int8_t>(map, map + 4), (std::vector<int8_t>{0, 1, 2, 3}));
    // The map is never initialised here, so align_group itself must fill entries past the group
    // count with -1.
    EXPECT_EQ(map[4], -1);
}

TEST(RemakePure, SongTables) {
    // Only a value with exactly one bit set picks a song; 0 and mixed bits give -1. Event 0x40
    // gives 511, which doesn't fit in a byte and so can't be mistaken for a song number.
    struct row { uint8_t v; int event, area; };
    const row rows[] = {
        {0x01, 9, 2}, {0x02, 10, 3}, {0x04, 14, 6}, {0x08, 11, 8}, {0x10, 10, 1},
        {0x20, 12, 19}, {0x40, 511, 13}, {0x80, 240, 240}, {0x00, -1, -1}, {0x41, -1, -1}, {0xFF, -1, -1},
    };
    // The cast makes a failure print a number, since a uint8_t would be streamed as a character.
    for (const row& r : rows) {
        EXPECT_EQ(music_event_song(r.v), r.event) << int(r.v);
        EXPECT_EQ(music_area_song(r.v), r.area) << int(r.v);
    }
}

} // namespace
