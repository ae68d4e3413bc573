// The remake's cells, routines and tables, one name each, as native/game_ram.h names the
// arcade game's. The remake is a port of the arcade game and keeps many of its variables
// at the arcade's addresses (area_code $0750, parse_page $0725, world_index $075F, ...):
// those are written with the game_ram names; the names here are the remake's own.
//
// Cells are offsets into a sandbox's 128 KiB of work RAM ($7E:0000 = 0, $7F:0000 =
// $10000). Routines and tables are 24-bit addresses ($BB:AAAA as $BBAAAA) of the editions
// without relocation; they go through velmora_reloc before use.
#pragma once
#include <cstdint>

namespace remake_ram {

constexpr uint32_t nmi_flag = 0x0154;          // cleared before every call of the frame code
constexpr uint32_t area_list_ptr = 0x00FA;     // 24-bit pointer to the converted object list
constexpr uint32_t area_kind = 0x005C;         // the area's kind (the arcade's area_kind & 3)
constexpr uint32_t area_class = 0x00BA;        // class of the remake area number (0-3)
constexpr uint32_t area_number = 0x00DB;       // remake area number (intermission seed)
constexpr uint32_t world_code = 0x0E21;        // world x 4 + level + 1 (intermission seed)
constexpr uint32_t status_vars = 0x0B45;       // 29 bytes seeded from intermission_vars
constexpr uint32_t title_step = 0x1700;        // two bytes, 0 before the title is built
constexpr uint32_t sprite_table = 0x0800;      // 128 entries {X, Y, tile, attribute}
constexpr uint32_t sprite_high = 0x0C00;       // per entry at + 4k: bit 0 X bit 8, bit 1 large
constexpr uint32_t bg2_split = 0x0ED1;         // non-zero: BG2 is split
constexpr uint32_t bg2_split_line = 0x0EF2;
constexpr uint32_t bg2_lower_mode = 0x0EDE;    // scroll mode below the split
constexpr uint32_t bg2_pages = 0x2000;         // $7E:2000: BG2 pages of $800 bytes
constexpr uint32_t near_pages = 0x13000;       // $7F:3000: kind-1 near background, 12 pages of $E0
constexpr uint32_t converted_list = 0x1E000;   // $7F:E000: the area's object list, remake format
constexpr uint32_t converted_list_size = 0x600;

// The end-of-world figure's object, as its object code reads it.
constexpr uint32_t fig_tick = 0x0009;          // the tick the call runs for
constexpr uint32_t fig_active = 0x0010;
constexpr uint32_t fig_type = 0x001C;          // object type $35
constexpr uint32_t fig_state = 0x0029;
constexpr uint32_t fig_view_x = 0x0042;        // the screen's left edge, x then page
constexpr uint32_t fig_view_page = 0x0043;
constexpr uint32_t fig_x_page = 0x0079;
constexpr uint32_t fig_walk = 0x009E;
constexpr uint32_t fig_y_page = 0x00BC;
constexpr uint32_t fig_x = 0x021A;
constexpr uint32_t fig_y = 0x0238;
constexpr uint32_t fig_screen_x = 0x03AE;
constexpr uint32_t fig_random = 0x07B9;        // two bytes from the arcade's $07A9-$07AA
constexpr uint32_t fig_flag = 0x0B9C;
constexpr uint32_t fig_hold = 0x0F7D;
constexpr uint32_t fig_done = 0x0F7E;          // set when fig_count reaches fig_count_end
constexpr uint32_t fig_count = 0x0F7F;         // counts up once a tick while the level ends
constexpr uint8_t fig_count_end = 111;
// A copy the object code asks for: ROM to VRAM.
constexpr uint32_t copy_request = 0x0B76;
constexpr uint32_t copy_source = 0x0285;       // 24 bits
constexpr uint32_t copy_count = 0x0288;        // 16 bits
constexpr uint32_t copy_vram = 0x028A;         // word address, 16 bits

} // namespace remake_ram

namespace remake_code {

constexpr uint32_t reset = 0x038000;           // the start-up
constexpr uint32_t nmi_wait = 0x0381A9;        // where the start-up waits for the vertical blank
constexpr uint32_t frame = 0x038003;           // the frame code (far)
constexpr uint32_t title = 0x038E65;           // builds the title screen (near)
constexpr uint32_t inter_names = 0x0390FC;     // intermission steps (near)
constexpr uint32_t inter_lives = 0x039224;
constexpr uint32_t area_setup = 0x039E0C;      // the area set-up (near)
constexpr uint32_t column = 0x03A436;          // renders one level column into $06A1-$06AD (near)
constexpr uint32_t inter_screen = 0x03F861;    // the intermission screen (near)
constexpr uint32_t inter_start = 0x048000;     // (far)
constexpr uint32_t inter_graphics = 0x0492E7;  // (far)
constexpr uint32_t area_objects = 0x04956B;    // decodes the area's objects (far)
constexpr uint32_t area_finish = 0x049A88;     // (far)
constexpr uint32_t area_code_of = 0x04C01F;    // the area code the remake really uses, in A (far)
constexpr uint32_t end_figure = 0x04ED7A;      // the end-of-world figure's object code (far)
constexpr uint32_t inter_sprites = 0x05DD7A;   // (far)

// Code sites whose bytes are read as data.
constexpr uint32_t solid_bounds_cmp = 0x03A5B2;  // CMP abs,Y: its operand addresses tables_deco_bound's bounds
constexpr uint32_t fix_metatile_26 = 0x03BA99;   // LDA #: metatile $26
constexpr uint32_t fix_metatile_c4 = 0x03BEC6;   // LDY #: metatile $C4
constexpr uint32_t fix_metatile_23 = 0x03BED1;   // LDA #: metatile $23
constexpr uint32_t castle_frame_lda = 0x03D53C;  // LDA #$08 in the end-of-castle sequence
constexpr uint32_t bridge_adc = 0x05CA3E;        // ADC #: the bridge pieces' first line - 1

} // namespace remake_code

namespace remake_data {

constexpr uint32_t pair_tiles = 0x038B0C;      // + code: tile of a fixed pair's sprite
constexpr uint32_t map16_ptr_lo = 0x039438;    // + group: low byte of its map16 table (bank $03)
constexpr uint32_t map16_ptr_hi = 0x03943C;
constexpr uint32_t intermission_vars = 0x039D70;  // 29 bytes
constexpr uint32_t powerup_tiles = 0x03ECEF;   // 16, parallel to the arcade's
constexpr uint32_t enemy_tiles = 0x03ED8C;     // 258, parallel to the arcade's
constexpr uint32_t enemy_palettes = 0x03EEA9;  // + type: palette in bits 1-3, $FF none
constexpr uint32_t shell_tiles = 0x03F53B;     // kind 10: + speed & 3
constexpr uint32_t shell_attrs = 0x03F53F;     // kind 10: + speed step
constexpr uint32_t player_palettes = 0x0499FD; // 16 words; + $40 power level 2, + $20 player 2
constexpr uint32_t metatiles = 0x04BD09;       // 8-byte metatiles of the back layers
constexpr uint32_t area_first = 0x04C190;      // + kind: first remake area of the kind
constexpr uint32_t area_list_lo = 0x04C194;    // + area: low byte of its object list (bank $04)
constexpr uint32_t area_list_hi = 0x04C1B6;
constexpr uint32_t ending_tile = 0x04DD4E;     // kind 11 in world index 7
constexpr uint32_t figure_tile_ptr = 0x04ED5A; // + 2 x world: bank $1E address of the tile half
constexpr uint32_t ending_pair_t1 = 0x04F4B7;
constexpr uint32_t ending_pair_t2 = 0x04F4C5;
constexpr uint32_t ending_pair_attr = 0x04F4CD;
constexpr uint32_t bridge_tiles = 0x05CAE5;    // 8 per step / 3
constexpr uint32_t bridge_lines = 0x05CB2D;
constexpr uint32_t kind5_tiles = 0x05CB38;
constexpr uint32_t kind4_tiles = 0x05CDE2;     // + l: the pair
constexpr uint32_t kind4_spark = 0x05CDE5;     // + l: the small sprite
constexpr uint32_t kind9_tiles = 0x05CEDB;
constexpr uint32_t kind9_attrs = 0x05CEFB;
constexpr uint32_t kind9_x = 0x05CF1B;
constexpr uint32_t kind3_tiles = 0x05CF20;     // + frame offset + k (+ 42 flipped)
constexpr uint32_t kind3_frames = 0x05CF74;
constexpr uint32_t kind3_frame_sel = 0x05CF7E;
constexpr uint32_t kind7_tiles = 0x05E9E8;
constexpr uint32_t kind7_flips = 0x05EA28;
constexpr uint32_t star_palettes = 0x05ED40;   // player palettes while invincible_timer counts
constexpr uint32_t anim_tiles_a = 0x06C000;    // eight frames of $800 bytes
constexpr uint32_t sound_menu = 0x07FC00;      // sound program stream: 1,024 bytes here ...
constexpr uint32_t sound_menu_rest = 0x3B8000; // ... then on from here
constexpr uint32_t player_tiles = 0x0A8000;    // + frame x 256, + $4000 player 2
constexpr uint32_t sound_samples = 0x0B8000;
constexpr uint32_t anim_tiles_b = 0x0CFB00;    // eight frames of 64 bytes
constexpr uint32_t figure_tiles = 0x1EC000;    // 2,048 bytes, the first half of the tile block
constexpr uint32_t figure_bank = 0x1E0000;     // bank of the second half
constexpr uint32_t sound_songs = 0x1F8000;

} // namespace remake_data
