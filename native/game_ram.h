// The game's RAM and work-RAM cells, one name each, shared by every unit that reads
// or writes the game's memory (widescreen view, remake presentation, shell test modes).
// A cell is its 6502 address; an array is its base address and entry count.
#pragma once
#include <cstdint>

// An array converts to its base address, as the 6502 code indexes it.
struct game_array {
    uint16_t base;
    uint16_t len;
    constexpr uint16_t operator[](int i) const { return (uint16_t)(base + i); }
    constexpr operator uint16_t() const { return base; }
};

namespace game_ram {

// zero page
constexpr uint16_t tmp0 = 0x0000;
constexpr uint16_t tmp1 = 0x0001;
constexpr uint16_t tmp2 = 0x0002;
constexpr uint16_t tmp3 = 0x0003;
constexpr uint16_t tmp4 = 0x0004;
constexpr uint16_t tmp5 = 0x0005;
constexpr uint16_t tmp6 = 0x0006;
constexpr uint16_t tmp7 = 0x0007;
constexpr uint16_t obj_slot = 0x0008;
constexpr uint16_t frame_tick = 0x0009;
constexpr uint16_t keys_ab = 0x000A;
constexpr uint16_t keys_updown = 0x000B;
constexpr uint16_t keys_leftright = 0x000C;
constexpr uint16_t keys_ab_prev = 0x000D;
constexpr uint16_t player_routine = 0x000E;
constexpr game_array enemy_active{0x000F, 6};
constexpr game_array enemy_type{0x0016, 6};
constexpr game_array obj_state{0x001D, 22};
constexpr uint16_t player_flip_dir = 0x0033;
constexpr game_array chain_dir{0x0034, 6};  // enemy-slot array; the same bytes serve walk_target_page, walk_busy and powerup_kind elsewhere
constexpr uint16_t walk_target_page = 0x0034;  // $0034 = chain_dir[0] (enemy-slot array)
constexpr uint16_t walk_busy = 0x0035;  // = chain_dir[1]
constexpr uint16_t powerup_kind = 0x0039;  // = chain_dir[5]
constexpr game_array fireball_bounced{0x003A, 2};
constexpr uint16_t enemy_jump_timer = 0x003C;  // used only as a table base
constexpr game_array obj_move_dir{0x0045, 22};
constexpr game_array obj_x_speed{0x0057, 22};
constexpr game_array obj_x_page{0x006D, 25};  // 22-24: the air bubbles of water areas
constexpr game_array obj_x{0x0086, 25};
constexpr game_array obj_y_speed{0x009F, 22};
constexpr game_array obj_y_page{0x00B5, 25};
constexpr game_array obj_y{0x00CE, 25};
constexpr game_array area_list_ptr{0x00E7, 2};
constexpr game_array enemy_list_ptr{0x00E9, 2};
constexpr uint16_t spr_oam_ofs = 0x00EB;
constexpr uint16_t spr_attr = 0x00EC;
constexpr uint16_t spr_state = 0x00ED;
constexpr uint16_t spr_gfx = 0x00EF;
constexpr uint16_t music_len_ofs = 0x00F0;
constexpr uint16_t sfx_cur_pulse1 = 0x00F1;
constexpr uint16_t sfx_cur_pulse2 = 0x00F2;
constexpr uint16_t sfx_cur_noise = 0x00F3;
constexpr uint16_t music_cur_area = 0x00F4;
constexpr game_array music_data_ptr{0x00F5, 2};
constexpr uint16_t music_ofs_pulse2 = 0x00F7;
constexpr uint16_t music_ofs_pulse1 = 0x00F8;
constexpr uint16_t music_ofs_tri = 0x00F9;
constexpr uint16_t music_req_area = 0x00FB;
constexpr uint16_t music_req_event = 0x00FC;
constexpr uint16_t sfx_req_noise = 0x00FD;
constexpr uint16_t sfx_req_pulse2 = 0x00FE;
constexpr uint16_t sfx_req_pulse1 = 0x00FF;

// RAM
constexpr game_array stack_page{0x0100, 256};
constexpr uint16_t spr_vflip = 0x0109;
constexpr game_array pole_spr_pos{0x010D, 2};
constexpr uint16_t pole_score_sel = 0x010F;
constexpr game_array score_pop_kind{0x0110, 6};
// score_popup_kind: the same cells as score_pop_kind (another name for them)
constexpr game_array score_pop_x{0x0117, 6};  // = score_popup_x
// score_popup_x: the same cells as score_pop_x (another name for them)
constexpr game_array score_pop_y{0x011E, 6};  // = score_popup_y
// score_popup_y: the same cells as score_pop_y (another name for them)
constexpr uint16_t hit_chain = 0x0125;
constexpr game_array score_pop_timer{0x012C, 6};  // = score_popup_timer
// score_popup_timer: the same cells as score_pop_timer (another name for them)
constexpr uint16_t score_add_carry = 0x0133;
constexpr game_array score_add{0x0134, 6};
constexpr game_array oam_buffer{0x0200, 256};
constexpr uint16_t vram_list_len = 0x0300;
constexpr game_array vram_list{0x0301, 63};  // with vram_list_len at $0300 the main list block $0300-$033F
constexpr uint16_t vram_col_len = 0x0340;
constexpr game_array vram_col_list{0x0341, 34};
constexpr uint16_t bigobj_toggle = 0x0363;
constexpr uint16_t bigobj_timer = 0x0364;
constexpr uint16_t bigobj_vars = 0x0365;
constexpr uint16_t launch_seq = 0x0367;
constexpr uint16_t bigobj_slot = 0x0368;
constexpr uint16_t bigobj_step = 0x0369;
constexpr uint16_t bigobj_flag = 0x036A;
constexpr uint16_t chain_param = 0x0388;
constexpr uint16_t vine_len = 0x0398;
constexpr game_array vine_slots{0x0399, 4};  // entries 1-3 hold the segments' enemy slots
constexpr uint16_t vine_top = 0x039D;
constexpr uint16_t platform_counter = 0x03A0;
constexpr uint16_t player_carry_speed = 0x03A1;
constexpr game_array enemy_platform{0x03A2, 6};  // per enemy slot
constexpr game_array rel_x{0x03AD, 7};
constexpr game_array rel_y{0x03B8, 7};
constexpr game_array obj_attr{0x03C4, 22};
constexpr game_array offscreen_mask{0x03D0, 7};
constexpr game_array enemy_contact{0x03D8, 6};  // per enemy slot: non-zero while its box is empty (off the screen)
constexpr uint16_t block_map_ofs = 0x03E4;  // with block_map_lo and block_new_metatile: the block redraw records ($03E4-$03E9)
constexpr game_array block_new_metatile{0x03E8, 2};  // the new metatile of each block object; also called block_nt_hi
constexpr uint16_t block_map_lo = 0x03E6;  // see block_map_ofs
// block_nt_hi: the same cells as block_new_metatile (another name for them)
constexpr uint16_t block_page = 0x03EA;
constexpr game_array block_redraw{0x03EC, 2};
constexpr uint16_t block_index = 0x03EE;
constexpr uint16_t block_redraw_count = 0x03F0;
constexpr uint16_t block_piece_var = 0x03F1;
constexpr game_array column_attr_buf{0x03F9, 7};
constexpr game_array obj_x_frac{0x0400, 22};
constexpr game_array obj_y_frac{0x0416, 22};
constexpr game_array obj_y_speed_frac{0x0433, 22};
constexpr uint16_t player_speed_min = 0x0450;
constexpr uint16_t player_speed_max = 0x0456;
constexpr uint16_t launcher_next = 0x046A;
constexpr game_array launcher_page{0x046B, 6};
constexpr game_array launcher_x{0x0471, 6};
constexpr game_array launcher_y{0x0477, 6};
constexpr game_array launcher_timer{0x047D, 6};  // [0] is pull_zone_flag
constexpr uint16_t pull_zone_flag = 0x047D;  // = launcher_timer[0]
constexpr uint16_t bigobj_count = 0x0483;
constexpr uint16_t stomp_chain = 0x0484;
constexpr game_array obj_contact_bits{0x0490, 7};  // the player and the enemy slots
constexpr game_array obj_box_kind{0x0499, 18};  // per box number; boxes 0-8 are objects 0-8
constexpr game_array obj_box{0x04AC, 72};  // 18 boxes of {left, top, right, bottom}
constexpr game_array metatile_map{0x0500, 416};
constexpr uint16_t area_col_ofs = 0x06A0;
constexpr game_array area_col_buf{0x06A1, 13};
constexpr uint16_t misc_thrower = 0x06AE;
constexpr uint16_t misc_spawn_slot = 0x06B7;
constexpr uint16_t block_timer_started = 0x06BC;
constexpr uint16_t area_var_6c9 = 0x06C9;
constexpr uint16_t enemy_dispatch = 0x06CB;
constexpr uint16_t speedup_flag = 0x06CC;
constexpr uint16_t pending_gen_type = 0x06CD;
constexpr uint16_t fire_counter = 0x06CE;
constexpr uint16_t free_slot = 0x06CF;
constexpr uint16_t spawn_count = 0x06D1;
constexpr uint16_t group_left = 0x06D3;
constexpr uint16_t palette_cycle_step = 0x06D4;
constexpr uint16_t player_gfx_ofs = 0x06D5;
constexpr uint16_t warp_set = 0x06D6;
constexpr uint16_t gen_counter = 0x06D7;
constexpr uint16_t loop_hits = 0x06D9;
constexpr uint16_t loop_checks = 0x06DA;
constexpr uint16_t spring_var = 0x06DB;
constexpr uint16_t bigobj_pace_limit = 0x06DC;
constexpr uint16_t gen_row_mask = 0x06DD;
constexpr uint16_t player_auto_timer = 0x06DE;
constexpr uint16_t oam_rot_phase = 0x06E0;
constexpr game_array oam_rot_step{0x06E1, 3};
constexpr game_array obj_oam_ofs{0x06E4, 24};
constexpr game_array pad_bits{0x06FC, 2};
constexpr uint16_t player_x_step = 0x06FF;
constexpr uint16_t player_speed_abs = 0x0700;
constexpr uint16_t player_accel_hi = 0x0701;
constexpr uint16_t player_accel_lo = 0x0702;
constexpr uint16_t player_fast_flag = 0x0703;
constexpr uint16_t water_physics = 0x0704;
constexpr uint16_t player_speed_var = 0x0705;
constexpr uint16_t jump_rise_min = 0x0706;
constexpr uint16_t jump_start_page = 0x0707;
constexpr uint16_t jump_start_y = 0x0708;
constexpr uint16_t player_gravity = 0x0709;
constexpr uint16_t player_fall_gravity = 0x070A;
constexpr uint16_t player_morph_flag = 0x070B;
constexpr uint16_t player_anim_rate = 0x070C;
constexpr uint16_t player_morph_step = 0x070D;
constexpr uint16_t spring_counter = 0x070E;
constexpr uint16_t spr_row_var = 0x070F;
constexpr uint16_t area_entry_kind = 0x0710;
constexpr uint16_t fire_anim_timer = 0x0711;
constexpr uint16_t pit_music_flag = 0x0712;
constexpr uint16_t player_sound_once = 0x0713;
constexpr uint16_t crouch_on = 0x0714;
constexpr uint16_t area_hdr_b = 0x0715;
constexpr uint16_t player_auto_flag = 0x0716;
constexpr uint16_t demo_input_index = 0x0717;
constexpr uint16_t demo_input_hold = 0x0718;
constexpr uint16_t message_index = 0x0719;
constexpr uint16_t view_left_page = 0x071A;
constexpr uint16_t view_right_page = 0x071B;
constexpr uint16_t view_left_x = 0x071C;
constexpr uint16_t view_right_x = 0x071D;
constexpr uint16_t start_columns_left = 0x071E;
constexpr uint16_t parse_tasks_left = 0x071F;
constexpr uint16_t vram_col_hi = 0x0720;
constexpr uint16_t vram_col_lo = 0x0721;
constexpr uint16_t split_enable = 0x0722;
constexpr uint16_t scroll_hold = 0x0723;
constexpr uint16_t parse_page = 0x0725;
constexpr uint16_t parse_column = 0x0726;
constexpr uint16_t terrain_pattern = 0x0727;
constexpr uint16_t parse_prefill_flag = 0x0728;
constexpr uint16_t obj_behind_flag = 0x0729;
constexpr uint16_t obj_parse_page = 0x072A;
constexpr uint16_t obj_page_set_flag = 0x072B;
constexpr uint16_t area_list_ofs = 0x072C;
constexpr game_array obj_slot_ofs{0x072D, 3};
// area_obj_len: the same cells as obj_slot_len (another name for them)
constexpr game_array obj_slot_len{0x0730, 3};
constexpr uint16_t area_style = 0x0733;
constexpr uint16_t shape_step = 0x0734;
constexpr uint16_t run_left = 0x0735;
constexpr uint16_t obj_slot_mid = 0x0736;
constexpr uint16_t enemy_list_ofs = 0x0739;
constexpr uint16_t enemy_parse_page = 0x073A;
constexpr uint16_t enemy_page_flag = 0x073B;
constexpr uint16_t screen_step = 0x073C;
constexpr uint16_t scroll_column_acc = 0x073D;
constexpr uint16_t scroll_x = 0x073F;
constexpr uint16_t scroll_y = 0x0740;
constexpr uint16_t scenery_front = 0x0741;
constexpr uint16_t scenery_back = 0x0742;
constexpr uint16_t alt_terrain_flag = 0x0743;
constexpr uint16_t area_bg_kind = 0x0744;
constexpr uint16_t loop_check_flag = 0x0745;
constexpr uint16_t level_end_step = 0x0746;
constexpr uint16_t freeze_timer = 0x0747;
constexpr uint16_t level_end_var = 0x0748;
constexpr uint16_t message_timer = 0x0749;
constexpr game_array pad_prev_bits{0x074A, 2};
constexpr uint16_t area_kind = 0x074E;
constexpr uint16_t area_sub_id = 0x074F;
constexpr uint16_t area_code = 0x0750;
constexpr uint16_t area_entry_page = 0x0751;
constexpr uint16_t entry_mode = 0x0752;
constexpr uint16_t turn_player = 0x0753;
constexpr uint16_t player_small = 0x0754;
constexpr uint16_t player_screen_x = 0x0755;
constexpr uint16_t power_level = 0x0756;
constexpr uint16_t area_reload_flag = 0x0757;
constexpr uint16_t player_ctrl_b = 0x0758;
constexpr uint16_t death_var = 0x0759;
constexpr uint16_t lives = 0x075A;
constexpr uint16_t player_block_b = 0x075B;
constexpr uint16_t level_index = 0x075C;
constexpr uint16_t player_block_d = 0x075D;
constexpr uint16_t player_coins = 0x075E;
constexpr uint16_t world_index = 0x075F;
constexpr uint16_t area_index = 0x0760;
constexpr game_array other_player_block{0x0761, 7};
constexpr uint16_t walk_scroll_frac = 0x0768;
constexpr uint16_t area_var_769 = 0x0769;
constexpr uint16_t round_flag = 0x076A;
constexpr uint16_t game_mode = 0x0770;
constexpr uint16_t mode_step = 0x0772;
constexpr uint16_t vram_list_sel = 0x0773;
constexpr uint16_t render_off = 0x0774;
constexpr uint16_t scroll_step = 0x0775;
constexpr uint16_t ppuctrl_shadow = 0x0778;
constexpr uint16_t ppumask_shadow = 0x0779;
constexpr uint16_t two_players = 0x077A;
constexpr uint16_t timer_divider = 0x077F;
constexpr game_array frame_timers{0x0780, 21};
constexpr uint16_t player_anim_timer = 0x0781;  // = frame_timers[1]
constexpr uint16_t stroke_timer = 0x0782;  // also called swim_stroke_timer; = frame_timers[2]
// swim_stroke_timer: the same cells as stroke_timer (another name for them)
constexpr uint16_t run_timer = 0x0783;  // = frame_timers[3]
constexpr uint16_t block_hit_timer = 0x0784;  // = frame_timers[4]
constexpr uint16_t wall_push_timer = 0x0785;  // = frame_timers[5]
constexpr uint16_t spring_step_timer = 0x0786;  // = frame_timers[6]
constexpr uint16_t climb_side_timer = 0x0789;  // = frame_timers[9]
constexpr uint16_t bubble_timer = 0x0792;  // = frame_timers[18]
constexpr game_array long_timers{0x0795, 15};
constexpr uint16_t block_repeat_timer = 0x079D;  // = long_timers[8]
constexpr uint16_t player_blink_timer = 0x079E;  // = long_timers[9]
constexpr uint16_t invincible_timer = 0x079F;  // = long_timers[10]
constexpr game_array random_bytes{0x07A7, 7};
constexpr uint16_t music_ofs_noise = 0x07B0;  // inside sound_work $07B0-$07CF
constexpr game_array sound_work{0x07B0, 32};  // contains the music_*/sfx_* cells $07B0-$07CC
constexpr uint16_t music_cur_event = 0x07B1;
constexpr uint16_t music_len_pulse2 = 0x07B3;
constexpr uint16_t music_cnt_pulse2 = 0x07B4;
constexpr uint16_t music_env_pulse2 = 0x07B5;
constexpr uint16_t music_cnt_pulse1 = 0x07B6;
constexpr uint16_t music_env_pulse1 = 0x07B7;
constexpr uint16_t music_len_tri = 0x07B8;
constexpr uint16_t music_cnt_tri = 0x07B9;
constexpr uint16_t music_cnt_noise = 0x07BA;
constexpr uint16_t sfx_timer_pulse1 = 0x07BB;
constexpr uint16_t sfx_timer_pulse2 = 0x07BD;
constexpr uint16_t sfx_step_pulse2 = 0x07BE;
constexpr uint16_t sfx_timer_noise = 0x07BF;
constexpr uint16_t dmc_level = 0x07C0;
constexpr uint16_t music_noise_loop = 0x07C1;
constexpr uint16_t music_len_extra = 0x07C4;
constexpr uint16_t music_saved_area = 0x07C5;
constexpr uint16_t music_part_area01 = 0x07C7;
constexpr uint16_t music_part_area40 = 0x07C9;
constexpr uint16_t music_sweep_pulse1 = 0x07CA;
constexpr uint16_t music_part_event04 = 0x07CC;
constexpr game_array top_score{0x07D7, 6};
constexpr game_array score_p1{0x07DD, 6};
constexpr game_array score_p2{0x07E3, 6};
constexpr game_array time_digits{0x07F8, 3};
constexpr uint16_t round_var = 0x07FC;
constexpr uint16_t continue_world = 0x07FD;

// work RAM
constexpr game_array area_extra_data{0x6000, 32};
constexpr game_array enemy_list{0x6100, 256};
constexpr game_array area_list{0x6200, 256};
constexpr game_array vs_dip{0x6600, 7};
constexpr uint16_t vs_meter_timer = 0x6608;
constexpr uint16_t vs_service_prev = 0x6609;
constexpr game_array vs_coin_prev{0x660A, 2};
constexpr uint16_t vs_meter_pending = 0x660C;
constexpr game_array vs_coin_count{0x660D, 2};
constexpr uint16_t vs_service_count = 0x660F;
constexpr uint16_t vs_credits = 0x6610;
constexpr uint16_t vs_meter_timer2 = 0x6613;
constexpr game_array vs_coin_timer{0x6614, 2};
constexpr uint16_t vs_rank_flag = 0x6616;
constexpr uint16_t vs_screen_step = 0x6617;
constexpr uint16_t vs_rank_index = 0x6618;
constexpr game_array vs_entry_timer{0x6619, 3};
constexpr game_array vs_name_letters{0x661C, 3};
constexpr uint16_t vs_rank_row = 0x661F;
constexpr uint16_t vs_cursor_col = 0x6620;
constexpr uint16_t vs_cursor_row = 0x6621;
constexpr uint16_t vs_rank_col = 0x6622;
constexpr uint16_t vs_a_prev = 0x6623;
constexpr uint16_t vs_dir_prev = 0x6624;
constexpr uint16_t vs_dir_now = 0x6625;
constexpr game_array vs_title_vars{0x6626, 4};
constexpr uint16_t vs_rank_state = 0x662A;


// Level facts read from a RAM image by the widescreen view and the remake presentation.

// The five cells that identify an area, in the order the area records keep them.
constexpr int area_id_len = 5;
constexpr uint16_t area_id_addr[area_id_len] = {world_index, level_index, area_index, area_kind, area_sub_id};
// The identity of the area a RAM image (2 KiB, as ram) is in.
inline void area_id_read(uint8_t id[area_id_len], const uint8_t* r) {
    for (int i = 0; i < area_id_len; i++) id[i] = r[area_id_addr[i]];
}
// Puts an identity into a RAM image's five cells.
inline void area_id_write(uint8_t* r, const uint8_t id[area_id_len]) {
    for (int i = 0; i < area_id_len; i++) r[area_id_addr[i]] = id[i];
}
// Whether a RAM image is in the area an identity names.
inline bool area_id_matches(const uint8_t id[area_id_len], const uint8_t* r) {
    for (int i = 0; i < area_id_len; i++)
        if (r[area_id_addr[i]] != id[i]) return false;
    return true;
}
// The screen's left edge in level x (page x 256 + x).
inline int view_left_of(const uint8_t* r) { return r[view_left_page] * 256 + r[view_left_x]; }
// The number of the column the area parser renders next (16 a page).
inline int parse_column_of(const uint8_t* r) { return r[parse_page] * 16 + (r[parse_column] & 15); }
// The level x of that column, parse_column taken whole.
inline int parser_x_of(const uint8_t* r) { return (r[parse_page] * 16 + r[parse_column]) * 16; }

} // namespace game_ram

// Addresses in the game's program where the widescreen view and the remake presentation
// take copies of the machine or start the game's own code in the sandbox.
namespace game_code {

// The three at which the game's code calls the machine's exec hook.
constexpr uint16_t hook_area_start = 0x965C;      // the area set-up begins (its LDY #)
constexpr uint16_t hook_parser_core = 0xA2D7;     // a column is about to be rendered
constexpr uint16_t hook_engine_objects = 0xADAB;  // the objects are about to be processed and drawn (JSR $B4D1)
// The area set-up has the page the area starts at in A.
constexpr uint16_t area_page_in_a = 0x9681;
// One task of the area parser.
constexpr uint16_t parser_task = 0xA18B;
// The engine's sprites for the frame are drawn.
constexpr uint16_t engine_sprites_done = 0xAE14;

} // namespace game_code

// Tables of the dump that the widescreen view and the remake presentation read at run time
// (CPU addresses in $8000-$FFFF, read through the PRG windows).
namespace game_rom {

constexpr uint16_t mode_tasks = 0x83A9;            // two-byte task addresses by mode_step (11 entries)
constexpr uint16_t ending_pair_ofs = 0x84B9;       // ending_pair_table, rows 1-7: sprite-table byte offset
constexpr uint16_t ending_pair_y = 0x84C0;         // rows 1-7: Y
constexpr uint16_t ending_pair_x = 0x84C7;         // rows 1-7: X
constexpr uint16_t fixed_tile_pairs = 0x867D;      // pair j at +2j, +2j+1 (j = 1..11)
constexpr uint16_t metatile_gfx_ptrs_lo = 0x8D09;  // metatile_gfx_ptrs: + group, low byte of its tile table
constexpr uint16_t metatile_gfx_ptrs_hi = 0x8D0D;  // + group, high byte
constexpr uint16_t metatile_thresholds = 0xA3DF;   // + group: smallest metatile kept in metatile_map
constexpr uint16_t bridge_metatiles = 0xA92A;      // 3 bytes: what the type-$2D changes leave
constexpr uint16_t area_tables_first = 0xACF5;     // area_tables: + kind: first area number of the kind
constexpr uint16_t area_tables_ptrs = 0xACF9;      // area_tables: + 2n: area n's header and object list
constexpr uint16_t loop_tables_world = 0xBF84;     // loop_tables: + k (k = 0..10)
constexpr uint16_t loop_tables_page = 0xBF8F;      // loop_tables: + k
constexpr uint16_t bigobj_changes_lo = 0xCF20;     // bigobj_changes: + i: low byte of change i
constexpr uint16_t bigobj_changes_hi = 0xCF6B;     // operand of the LDA # at $CF6A: the shared high byte
constexpr uint16_t climb_page_step = 0xDD7F;       // + Y: page step of the climb snap (band walk at $DE13)
constexpr uint16_t box_offset_table = 0xE153;      // 4 bytes per box kind: left (signed), top, right (signed), bottom
constexpr uint16_t powerup_tiles = 0xE61B;         // 16 tile numbers
constexpr uint16_t enemy_tiles = 0xE69B;           // 258 tile numbers, six per metasprite frame
constexpr uint16_t enemy_type_tiles = 0xE7B8;      // + type (27 bytes, $FF none)
constexpr uint16_t player_pose_offsets = 0xED64;   // 16 byte offsets, one per pose
constexpr uint16_t player_tile_table = 0xED74;     // 26 frames of 8 tile numbers

} // namespace game_rom

// Reads and writes of the live machine's copy of a cell: $0000-$07FF in ram, $6000-$7FFF in cart.wram.
inline uint8_t* game_cell_ptr(uint8_t* ram2k, uint8_t* wram, uint16_t addr) {
    return addr >= 0x6000 ? &wram[addr & 0x1FFF] : &ram2k[addr & 0x07FF];
}
