// The remake presentation's shared records: the loaded remake ROM and its editions, the
// three 65816 sandboxes and their bus, the music, the correspondence tables, the tracking
// of the arcade level and its resynchronisation. Every file of remake/ includes this.
//
// Remake addresses are 24-bit ($BB:AAAA as $BBAAAA) as the editions without relocation
// have them; velmora_reloc moves them to the loaded edition. Pointers read out of the
// remake ROM are used as they are (vm_rom_byte).
#pragma once
#include <cstddef>
#include <cstdint>
#include "cores16/cpu816.h"
#include "cores16/snesppu.h"
#include "cores16/spc700.h"
#include "remake/velmora.h"

// ---- the remake ROM and its editions ----------------------------------------------------

// Moves A with from <= A < to to A + delta; a row with to = 0 ends a table.
struct reloc_row {
    uint32_t from;
    uint32_t to;
    int32_t delta;
};

// One edition the program knows: SHA-1 of the image without copier header (40 lowercase
// hex digits), display name, relocation table or null. A null sha1_hex ends the table.
struct known_edition {
    const char* sha1_hex;
    const char* name;
    const reloc_row* moved;
};

struct remake_rom {
    uint8_t* rom;                // image without copier header; null when none is loaded
    uint64_t size;
    char path[1024];
    char name[96];
    char sha1_hex[41];
    char md5_hex[33];
    uint32_t crc32;
    const reloc_row* moved;      // not owned
};

enum { VELMORA_MAX_EDITIONS = 8 };

extern remake_rom vm;
// Built-in rows (from the build's editions file, none by default), then added ones.
extern known_edition known[VELMORA_MAX_EDITIONS + 1];
// The combined cartridge's table: its copy of the ported game lies a few bytes later.
extern const reloc_row orvendel_moved[];

// Adds an edition (texts are copied). 0, or -1 when the table is full or the digest is not
// 40 lowercase hex digits.
int velmora_add_edition(const char* sha1_hex, const char* name, const reloc_row* moved);
// Back to the built-in rows only.
void velmora_restore_editions();
// The row whose sha1_hex equals this text, or null.
const known_edition* velmora_find_edition(const char* sha1_hex);

uint32_t velmora_reloc(uint32_t addr);
// The image byte at a remake address (relocated first); 0 past the image.
uint8_t velmora_byte(uint32_t addr);
// Byte index of a run whose relocated base is base (so runs continue into the next bank).
uint8_t velmora_run_byte(uint32_t base, uint32_t index);
// The image byte at an address already in the loaded edition's terms; 0 past the image.
uint8_t vm_rom_byte(uint32_t addr);
// File offset of a 24-bit address: (bank & $7F) x $8000 + (addr & $7FFF).
inline uint32_t vm_offset(uint32_t addr) { return ((addr >> 1) & 0x3F8000u) | (addr & 0x7FFFu); }

int velmora_unload();
int judge_snes_rom(const char* name, const uint8_t* data, size_t size, void* user);
const char* velmora_md5();
const char* velmora_path();

// ---- the 65816 sandboxes --------------------------------------------------------------------

struct snes_sandbox {
    cpu816_state cpu816;         // user points to this record
    uint8_t wram[131072];        // banks $7E-$7F
    uint8_t save_ram[8192];
    snesppu_state snesppu;
    uint8_t oam[544];            // 512 bytes of entries, then 32 of high bits
    uint16_t oam_pos;            // next OAM port byte, 0-543
    uint16_t oam_addr;           // 9 bits ($2102/$2103)
    uint8_t oam_low;
    uint16_t vram_addr;          // word address ($2116/$2117)
    uint16_t vram_buf;
    uint8_t vmain;               // $2115
    uint8_t cg_addr;
    uint8_t cg_low;
    uint8_t cg_odd;
    uint8_t scroll_prev;         // last byte written to any scroll register
    uint8_t hofs_prev;           // last byte written to a horizontal one
    uint32_t wram_port;          // 17 bits ($2181-$2183)
    uint8_t dma[8][16];          // $4300-$437F as written
    uint8_t hdmaen;              // $420C; not run here
    uint8_t apu_port[4];         // what the 65816 wrote to its sound ports
    uint8_t wrmpya;
    uint16_t wrdiv;
    uint16_t rddiv;
    uint16_t rdmpy;
    int16_t m7a;
    uint8_t m7_prev;
    int32_t m7_product;
};

// Allocated zero-filled on the first load that passes identification, kept for the run.
// sb_base: after the remake's start-up (read-only afterwards); sb: the level; sb_screen:
// title, intermission and text screens. Reset by whole-record copies of sb_base.
extern snes_sandbox* sb_base;
extern snes_sandbox* sb;
extern snes_sandbox* sb_screen;

uint8_t sb_read(void* user, uint32_t addr);
void sb_write(void* user, uint32_t addr, uint8_t value);
uint8_t sb_io_read(snes_sandbox* s, uint16_t addr);
void sb_io_write(snes_sandbox* s, uint16_t addr, uint8_t value);
// 1 when the PPU register is kept in p (scroll latches through the two pointers), else 0.
int snes_reg_write(snesppu_state* p, uint8_t* scroll_prev, uint8_t* hofs_prev, uint16_t addr, uint8_t value);
void vram_write(snes_sandbox* s, int half, uint8_t value);
void vprefetch(snes_sandbox* s);
// Calls the remake routine at addr (unrelocated) in s: steps taken, or -1.
int snes_call(snes_sandbox* s, uint32_t addr, int near, int max_steps);
void velmora_debug_dump(const char* base);
void dump_sandbox(const snes_sandbox* s, const char* base, int columns);

// A call that can be taken up again: snes_call split into a start and runs of at most a
// given number of steps. The same steps as one snes_call when run to the end.
struct snes_job {
    snes_sandbox* s;
    uint16_t home;               // S before the sentinel return address
    uint8_t near;
    uint8_t active;
    int32_t steps;               // taken so far
    int32_t limit;
};
void snes_job_start(snes_job* j, snes_sandbox* s, uint32_t addr, int near, int max_steps);
// Runs at most `allow` steps. 1 finished (result: steps, or -1), 0 more to do.
int snes_job_run(snes_job* j, int64_t allow, int* result);
// 65816 steps run by every job and call so far (a measure for the per-frame budgets).
extern int64_t snes_steps_run;

// ---- music ----------------------------------------------------------------------------------

struct music_state {
    uint8_t req0;                // port 0 value to send this frame, 0 none
    uint8_t req2;
    uint8_t sent0;               // last port-0 value not yet echoed
    uint8_t age0;
    uint8_t song2;               // last song below $F0 sent on port 2
    uint8_t hold2;
    double carry;                // fraction of a sound-CPU clock
    int16_t ring[8192];          // mono, 32 kHz
    int32_t ring_read;
    int32_t ring_write;
    double frac;
    int32_t active;              // a remake song is chosen (arcade music muted)
    int32_t synced;
    int32_t cur_song;            // song number, 240 silence, 0 before any choice
    int32_t quiet;               // frames since an object of type $2D, up to 120
    uint8_t last_tick;
};

typedef uint8_t (*snd_reader_fn)(uint32_t index);

extern spc_state* spc;
extern uint8_t* spc_ram0;
extern int16_t spc_frame[1280];
extern music_state mus;

int snd_stream(snd_reader_fn reader, int32_t limit);
uint8_t snd_menu(uint32_t index);
uint8_t snd_samples(uint32_t index);
uint8_t snd_qlr1(uint32_t index);
void music_ports();
// Song for a request or playing cell: a song number, 240 silence, 511 the port-0 command
// $FF, -1 when the value has not exactly one bit set.
int music_event_song(uint8_t v);
int music_area_song(uint8_t v);
// Uploads and starts the sound program (last step of a load). 0, or -1 (music unavailable).
int music_start();
// Frees the sound CPU and clears the hook when it is ours.
void music_stop();

// ---- correspondence tables ------------------------------------------------------------------

extern uint8_t area_map[4][32];
extern uint8_t mt_static[256];
extern uint8_t deco[27];
extern uint8_t deco_bound[4];
extern uint8_t deco_ok;
extern uint8_t enemy_tile[256][6];
extern uint8_t powerup_tile[256][4];
extern uint8_t enemy_pal[64][4];
// Learned arcade-to-remake metatiles (written by keep_vs_column, cleared by velmora_attach).
extern uint8_t mt_seen[256];
extern uint8_t mt_seen_ok[256];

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

// ---- tracking of the arcade level -------------------------------------------------------------

struct visit_rec {
    uint8_t valid;
    uint8_t id[5];               // world, level, area index, kind, sub id
    uint8_t page;
    uint64_t frame;
    uint32_t seq;
    uint32_t epoch;
};

struct loop_rec {
    uint64_t key;                // frame of the area start it belongs to
    uint64_t frame;              // 0: free
    int32_t scroll;
    uint32_t seq;
    uint32_t epoch;
};

struct rollback_mark {
    uint8_t pending;
    uint8_t stamped;
    uint64_t reset_frame;
    uint64_t resync_frame;
    uint32_t reset_seq;
};

struct area_track {
    uint8_t start_pending;
    uint8_t ready;
    uint8_t area_code;
    uint8_t vm_area;
    uint8_t id[5];
    uint8_t cols[32][13];        // decorated remake metatiles
    uint8_t vs_cols[32][13];     // arcade metatiles as kept
    uint8_t raw_cols[32][13];    // remake metatiles as the column routine left them
    uint8_t raw_ok[32];
    uint8_t vs_ok[32];
    int32_t col_id[32];
    uint8_t dirty;
    int32_t wram_pages;
    uint8_t water;
    int32_t loop_scroll;         // -1 none
    uint8_t loop_flag;
    uint8_t list[1022];
    int32_t list_len;
    visit_rec applied;
    uint64_t last_stamp;
    uint16_t half_scroll;        // written by the frame renderer
    uint16_t alt_scroll;
};

extern area_track area;
extern visit_rec area_start;
extern visit_rec visits[16];
extern int32_t visit_head;
extern loop_rec loops_seen[64];
extern int32_t loops_head;
extern uint32_t rec_seq;
extern uint32_t power_epoch;
extern int32_t last_world;
extern uint8_t snap[64][8192];
extern int32_t snap_col[64];
extern uint8_t ws_stale;
extern uint8_t jumped;
extern rollback_mark left_behind;

// The five identity cells in the order of visit_rec.id.
extern const uint16_t area_id_addr[5];

// ppu.frame, plus 1 in the vertical blank.
uint64_t frame_stamp();
void velmora_track_clear();
int loop_pending(int world);
int loop_just_taken();
void note_loop(uint64_t f);
void loop_back(uint8_t* remake_wram, const uint8_t* arcade_ram);
void column_parsed(int slot, const uint8_t* remake_wram);
void keep_vs_column(int column);
// Decorated column from a window of seven (w[3] the column itself; null = absent).
void decorate(uint8_t out[13], const uint8_t* const window[7], int kind, int column);

// ---- resynchronisation ----------------------------------------------------------------------

extern const uint16_t header_vars[9];
extern uint8_t rr[2048];
extern uint8_t sram[2048];
extern uint8_t swram[2048];

void area_header(const uint8_t* ram_image, uint8_t out[9]);
int same_data();
void area_inputs(const uint8_t* ram_image, uint8_t value);
int replay_misses();
// Brings the level sandbox back in step. Work beyond this frame's budget is carried to the
// next call; `area.ready` says when it is done.
void resync();
// Steps (6502 instructions and 65816 steps together) one resync call may spend; <= 0 none.
extern int64_t resync_budget;
// 1 while a resync waits for its next call.
int resync_busy();
// Drops a resync in progress (a new load, attach, power-on or restore).
void resync_cancel();
