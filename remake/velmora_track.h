// Following the arcade level: the records of area starts and castle loops, the area
// record of the level sandbox, and the column snapshots that keep it in step.
// Owner: velmora_track.cpp. The resynchronisation (velmora_resync.cpp) rebuilds the area
// record and the snapshots; the frame renderer writes the two scroll fields.
#pragma once
#include <cstdint>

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

extern area_track track_area;
extern visit_rec track_area_start;
extern visit_rec track_visits[16];
extern int32_t track_visit_head;
extern loop_rec track_loops_seen[64];
extern int32_t track_loops_head;
extern uint32_t track_rec_seq;
extern uint32_t track_power_epoch;
extern int32_t track_last_world;
extern uint8_t track_snap[64][8192];
extern int32_t track_snap_col[64];
extern uint8_t track_ws_stale;
extern uint8_t track_jumped;
extern rollback_mark track_left_behind;
// Learned arcade-to-remake metatiles (written by keep_vs_column, cleared by velmora_attach).
extern uint8_t track_mt_seen[256];
extern uint8_t track_mt_seen_ok[256];

// ppu.frame, plus 1 in the vertical blank.
uint64_t frame_stamp();
// The tracking as velmora_attach leaves it: no records, the learned metatiles forgotten.
void velmora_track_clear();
// Nothing is drawn from the level sandbox until it is rebuilt (the ROM went).
void velmora_track_unready();
int loop_pending(int world);
int loop_just_taken();
void note_loop(uint64_t f);
void loop_back(uint8_t* remake_wram, const uint8_t* arcade_ram);
void column_parsed(int slot, const uint8_t* remake_wram);
void keep_vs_column(int column);
