// The correspondence tables between the arcade game and the remake, built by
// velmora_attach from both ROMs, and the bounded reads of the arcade dump they use.
// Owner: velmora_tables.cpp (rebuilt whole by velmora_attach; read everywhere else).
#pragma once
#include <cstdint>

extern uint8_t tables_area_map[4][32];
extern uint8_t tables_mt_static[256];
extern uint8_t tables_deco[27];
extern uint8_t tables_deco_bound[4];
extern uint8_t tables_deco_ok;
extern uint8_t tables_enemy_tile[256][6];
extern uint8_t tables_powerup_tile[256][4];
extern uint8_t tables_enemy_pal[64][4];

// The three metatiles the remake's code places itself: an immediate operand after its
// opcode at a code site.
struct code_site {
    uint32_t addr;               // the opcode
    uint8_t opcode;
    uint8_t metatile;
};
extern const code_site metatile_fixups[3];

struct deco_site {
    uint32_t addr;               // the immediate operand
    uint8_t opcode;              // expected just before it
};
extern const deco_site deco_at[27];

// Arcade dump reads, bounded: PRG at CPU address ($8000 + offset), 0 outside the image.
uint8_t vs_prg(uint16_t addr);
uint8_t vs_chr(uint32_t offset);
int vs_area_data(int kind, int index, uint8_t out[1024]);
int data_is(int kind, int index);
int to_velmora_format(const uint8_t* src, int len, uint8_t out[1536]);
int object_keys(const uint8_t* list, int len, uint16_t keys[512]);
uint32_t map16_addr(int metatile);
// Length of the longest common subsequence (the first 256 of each).
int keys_lcs(const uint16_t* a, int na, const uint16_t* b, int nb);
// Header key of an object list's two header bytes.
inline int area_header_key(uint8_t b0, uint8_t b1) { return ((b0 & 4) ? (b0 & 7) << 8 : 0) | (b1 >> 6); }
// One candidate of the area matching and the choice among them.
struct area_candidate {
    int area;                    // remake area number
    int grade;                   // 0-3
    int similarity;              // after the 500 floor
};
// Similarity of two key lists (LCS x 2000 / total), then floored: below 500 gives 0,
// or 499 for the candidate at the arcade area's own position.
int area_similarity(const uint16_t* a, int na, const uint16_t* b, int nb, int same_position);
int area_grade(int list_len, int h_r, int h_a);
// Highest grade, then highest similarity, first on a full tie; `fallback` when n is 0.
int area_pick(const area_candidate* c, int n, int fallback);
// Alignment of one metatile group: sets map[i] for aligned arcade metatiles i.
void align_group(const uint8_t (*arcade)[4], int na, const uint16_t (*remake)[4], int nb, int8_t map_out[64]);
