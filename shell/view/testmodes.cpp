// The command-line test modes: each runs the real program without user input far enough
// to check one feature end to end, prints "ok" and "FAIL" lines and gives the exit code.
#include "shell/view/testmodes.h"
#include "shell/play/cabinet.h"
#include "shell/play/chord.h"
#include "shell/play/frame.h"
#include "shell/play/rewind.h"
#include "shell/play/romload.h"
#include "shell/play/snap.h"
#include "shell/settings/config.h"
#include "shell/view/display.h"
#include "shell/view/draw.h"
#include "shell/view/input.h"
#include "shell/view/layout.h"
#include "shell/view/menu.h"
#include "shell/view/pads.h"
#include "shell/view/screenshot.h"
#include "shell/view/touchpad.h"
#include "core/apu.h"
#include "core/cart.h"
#include "core/cpu.h"
#include "core/digest.h"
#include "core/mapper.h"
#include "core/ppu.h"
#include "core/state.h"
#include "core/sys.h"
#include "native/game_ram.h"
#include "remake/velmora.h"
#include "updater/updater.h"
#include "widescreen/widescreen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Hashes a complete snapshot of the machine, so two equal hashes mean two equal states. The buffer
// needs at least snap_size() bytes and is overwritten. The real ring indices are put back even
// when the save fails; a failed save gives 0.
uint64_t machine_hash(uint8_t* buf, size_t size) {
    // Samples waiting for output do not count: the ring indices are 0 for the save.
    uint32_t w = apu.ring_write, r = apu.ring_read;
    apu.ring_write = apu.ring_read = 0;
    int ok = snap_save(buf, size) == 0;
    apu.ring_write = w;
    apu.ring_read = r;
    return ok ? fnv1a64(buf, size) : 0;
}

static int no_rom(const char* mode) {
    fprintf(stderr, "%s: no valid ROM (%s)\n", mode, rom_status);
    return 1;
}

// The check lines of a mode, how they start when passed and when failed, and the failures.
struct checks {
    const char* ok;
    const char* fail;
    int failures;
};

// Prints the line with the prefix that fits the result and counts a failure; it never stops the
// mode, so the later checks still run.
static void check(checks& c, int ok, const char* text) {
    printf("%s %s\n", ok ? c.ok : c.fail, text);
    if (!ok) c.failures++;
}

// The summary line; the exit code.
static int summary(const char* mode, const checks& c) {
    printf("%s: %s (%d failure%s)\n", mode, c.failures ? "FAILED" : "all passed", c.failures,
           c.failures == 1 ? "" : "s");
    return c.failures ? 1 : 0;
}

// ---- trigger test ----

struct trig_run {
    // The number of frames on which the chord fired, and of those on which the fast-forward hotkey
    // counted as held.
    int fired, ff_frames;
};

// Holds the triggers in one position for a number of frames: 0 is none, 1 is LT, 2 is RT, 3 is
// both. Nothing is reset here, so consecutive calls form one continuous press. The hotkey is asked
// after trig_update(), so it is seen as the chord logic left it on that frame.
static trig_run trig_frames(int value, int count) {
    trig_run r{0, 0};
    for (int i = 0; i < count; i++) {
        trig_set_override(value);
        if (pads_handheld() && trig_update()) r.fired++;
        if (hotkey_held(BIND_FAST_FORWARD)) r.ff_frames++;
    }
    return r;
}

// Plays scripted trigger positions through the chord logic, with fast-forward bound to RT, which
// is also half of the chord. It runs no game frame and so needs no ROM. Each scenario either
// continues from the previous one or starts with trig_reset().
static int trigger_test() {
    int saved_handheld = pads_handheld();
    int32_t saved_ff = cfg.pad_bindings[BIND_FAST_FORWARD];
    checks c{"  ok  ", "  FAIL", 0};
    pads_set_handheld(1);
    cfg.pad_bindings[BIND_FAST_FORWARD] = PAD_CODE_RT;
    trig_reset();

    // The two calls run from left to right, as each initialiser is complete before the next one
    // starts: three frames of RT, then one frame of both.
    trig_run a = trig_frames(2, 3), b = trig_frames(3, 1);
    int ff_after = hotkey_held(BIND_FAST_FORWARD);
    check(c, a.fired + b.fired == 1 && a.ff_frames + b.ff_frames == 0 && !ff_after,
               "RT, then LT 3 frames later: the menu opens and fast-forward never starts");
    // No reset before this: the chord that just fired is still held. After 10 frames LT goes up,
    // but RT stays down for 20 more, and that remainder must not start fast-forward.
    a = trig_frames(3, 10);
    b = trig_frames(2, 20);
    check(c, a.fired + b.fired == 0 && a.ff_frames + b.ff_frames == 0,
               "after the chord: no second menu and no fast-forward until both are released");
    // One frame with both triggers up ends the old chord. Of the 20 RT frames that follow, the
    // first five are held back in case LT joins, so 20 - 5 = 15 count as fast-forward.
    a = trig_frames(0, 1);
    b = trig_frames(2, 20);
    check(c, a.fired + b.fired == 0 && a.ff_frames == 0 && b.ff_frames == 15,
               "released, then RT held: fast-forward from the sixth frame on");
    // RT is still down and fast-forwarding from the step before, so LT joins long after the
    // waiting frames are over.
    a = trig_frames(3, 1);
    check(c, a.fired == 1 && a.ff_frames == 0, "fast-forwarding, then LT: the menu opens and fast-forward stops");
    trig_reset();
    trig_frames(0, 1);
    a = trig_frames(3, 1);
    check(c, a.fired == 1, "both triggers on the same frame: the menu opens");
    a = trig_frames(3, 30);
    check(c, a.fired == 0, "both held: the menu opens once");
    trig_reset();
    a = trig_frames(1, 30);
    check(c, a.fired == 0 && a.ff_frames == 0, "LT held alone: nothing happens (fast-forward is on RT)");
    a = trig_frames(3, 1);
    check(c, a.fired == 1, "LT held, then RT: the menu opens");
    trig_reset();
    trig_frames(0, 1);
    // Latches the triggers as they are now, here with both up. The next released frame must leave
    // nothing blocked, so the chord fires straight away.
    trig_latch();
    trig_frames(0, 1);
    a = trig_frames(3, 1);
    check(c, a.fired == 1, "a binding made without the triggers: the chord works right after");
    trig_reset();
    trig_frames(2, 1);
    // The same latch with RT down. RT is not released in between, so adding LT must not count as a
    // new chord.
    trig_latch();
    trig_frames(2, 1);
    a = trig_frames(3, 1);
    check(c, a.fired == 0, "a binding made with RT: pulling LT next opens nothing");
    pads_set_handheld(0);
    trig_reset();
    trig_frames(0, 1);
    a = trig_frames(3, 1);
    check(c, a.fired == 0, "desktop builds: LT + RT is no chord");

    pads_set_handheld(saved_handheld);
    cfg.pad_bindings[BIND_FAST_FORWARD] = saved_ff;
    // -1 ends the override. The reset comes after it, so that no scripted press stays behind in
    // the trigger state.
    trig_set_override(-1);
    trig_reset();
    return summary("trigger-test", c);
}

// ---- chord test ----

static uint8_t chord_wram[8192];

// Puts the machine and all the input, chord and rewind state back to one fixed starting point. The
// hashes of separate runs can be compared only because each run starts here; state that carries
// over between frames has to be cleared here too. chord_wram must be filled before the first call.
static void chord_test_power() {
    memcpy(cart.wram, chord_wram, sizeof chord_wram);
    nes_power();
    velmora_power();
    chord_clear();
    rewind_clear();
    chord_forget_pad();
    pads_suppress(0);
    play_frames_reset();
    cabinet_reset();
}

// One frame of the main loop's chord path; 1 when the chord fired (*undone: the frames
// the rollback took back).
static int chord_test_step(uint8_t pad, int* undone) {
    // The pad value is injected below game_pad(), so it passes through the same suppression as a
    // real press before play_step() gets it.
    pads_override(pad);
    return play_step({game_pad(), 0}, 1, undone);
}

// Runs the same pad for several frames and returns how often the chord fired. The undone count is
// dropped; a check that needs it calls chord_test_step() itself.
static int chord_steps(uint8_t pad, int count) {
    int fired = 0, undone = 0;
    for (int i = 0; i < count; i++) fired += chord_test_step(pad, &undone);
    return fired;
}

// Compares machine hashes between runs of equal length. Run A is 423 frames without input. The
// chord run must reach the same hash, which shows that the rollback leaves no trace of the buttons
// in the machine.
static int chord_test() {
    if (!rom_ok) return no_rom("chord-test");
    size_t size = snap_size();
    uint8_t* hash_buf = size ? (uint8_t*)malloc(size) : nullptr;
    // A snapshot size of 0 counts as a failure, since it leaves hash_buf null. The clean-up below
    // also runs when the allocation failed or was not reached.
    if (!hash_buf || !play_buffers_alloc(4u << 20) || !chord_ring_exists()) {
        fprintf(stderr, "chord-test: out of memory\n");
        free(hash_buf);
        play_buffers_free();
        return 1;
    }
    uint8_t saved_dip = sys.dip;
    int saved_rewind = cfg.rewind_enabled;
    // Fixed settings keep the user's configuration from changing the result. Both values are put
    // back at the end.
    sys.dip = 7;
    cfg.rewind_enabled = 1;
    memcpy(chord_wram, cart.wram, sizeof chord_wram);
    checks c{"ok:  ", "FAIL:", 0};
    int undone = 0;

    chord_test_power();
    chord_steps(0, 423);
    uint64_t A = machine_hash(hash_buf, size);

    chord_test_power();
    // 300 + 3 + 120 frames are again 423, so only the Start press can make B differ from A.
    // Without that difference the later match with A would prove nothing.
    chord_steps(0, 300);
    chord_steps(PAD_START, 3);
    chord_steps(0, 120);
    uint64_t B = machine_hash(hash_buf, size);
    check(c, A != B, "reference: Start alone on the title screen changes what the game does");

    chord_test_power();
    chord_steps(0, 300);
    // The hash and the number of rewind records just before Start goes down; the rollback has to
    // bring back both.
    uint64_t C = machine_hash(hash_buf, size);
    int R = rewind_count();
    int fired = chord_steps(PAD_START, 2);
    check(c, fired == 0, "Start alone does not open the menu");
    fired = chord_test_step(PAD_START | PAD_COIN, &undone);
    check(c, fired == 1 && undone == 2, "Start, Start, Start + Select: the menu opens and the 2 Start frames are undone");
    check(c, machine_hash(hash_buf, size) == C, "the machine is back to the moment before Start was pressed");
    check(c, rewind_count() == R, "the rewind history dropped the record made on an undone frame");
    // The rollback put the machine back at frame 300, and 300 + 123 = 423 is the length of run A.
    // The two Start frames and the chord frame do not count.
    chord_steps(0, 123);
    check(c, machine_hash(hash_buf, size) == A,
                "playing on, the game runs exactly as if neither button had been pressed");

    uint64_t F = machine_hash(hash_buf, size);
    // Set to -1 so that the 0 checked below must have been written by this step and is not left
    // over from an earlier one.
    undone = -1;
    fired = chord_test_step(PAD_START | PAD_COIN, &undone);
    check(c, fired == 1 && undone == 0 && machine_hash(hash_buf, size) == F,
                "both pressed on the same frame: the menu opens, nothing to undo");

    // One frame with nothing pressed separates the chord just fired from the next press.
    chord_steps(0, 1);
    // Select is held long enough here that it counts as a press meant for the game. The chord that
    // follows must leave these 12 frames in place, so the hash stays at G.
    chord_steps(PAD_COIN, 12);
    uint64_t G = machine_hash(hash_buf, size);
    undone = -1;
    fired = chord_test_step(PAD_START | PAD_COIN, &undone);
    check(c, fired == 1 && undone == 0 && machine_hash(hash_buf, size) == G,
                "Select held 12 frames, then Start: the menu opens, the long press is not undone");

    // From here on only the pad filter is tested: game_pad() is called directly and no frame runs.
    pads_suppress(PAD_START);
    pads_override(PAD_START);
    check(c, game_pad() == 0, "resumed with Start still down: the game does not see it");
    pads_override(PAD_START | PAD_COIN);
    check(c, game_pad() == 0, "Select joining that Start (a closing chord) is hidden too and does not reopen the menu");
    pads_override(0);
    // The result is not needed, but the call is: the filter has to see the released pad once
    // before it lets the button through again.
    game_pad();
    pads_override(PAD_COIN);
    check(c, game_pad() == PAD_COIN, "once released, Select reaches the game again");
    // Only A is in the mask, so Right passes although both are held.
    pads_suppress(PAD_A);
    pads_override(PAD_A | PAD_RIGHT);
    check(c, game_pad() == PAD_RIGHT, "resumed holding A and Right: A waits for a release, the d-pad passes");

    sys.dip = saved_dip;
    cfg.rewind_enabled = saved_rewind;
    pads_override(-1);
    pads_suppress(0);
    memcpy(cart.wram, chord_wram, sizeof chord_wram);
    play_buffers_free();
    free(hash_buf);
    return summary("chord-test", c);
}

// ---- rewind test ----

static uint8_t rewind_test_pad(int frame) {
    // The input depends on the frame number alone, so a frame replayed after a rewind gets the
    // same buttons as the first time. Start is down for 10 frames twice, Right for 100 frames.
    if ((frame >= 150 && frame <= 159) || (frame >= 400 && frame <= 409)) return PAD_START;
    if (frame >= 600 && frame <= 699) return PAD_RIGHT;
    return 0;
}

static void rewind_test_frame(int frame) { machine_frame({rewind_test_pad(frame), 0}, 1); }

static int rewind_test(int n) {
    if (!rom_ok) return no_rom("rewind-test");
    size_t size = snap_size();
    uint8_t* s = size ? (uint8_t*)malloc(size) : nullptr;
    uint8_t* newest = size ? (uint8_t*)malloc(size) : nullptr;
    // s is the working buffer for every record; newest keeps a copy of the last one for the
    // comparison at the end of the forward pass.
    if (!s || !newest || !rewind_init(size, 8u << 20)) {
        printf("rewind-test: init failed\n");
        free(s);
        free(newest);
        return 1;
    }
    // Rounded down to an even number, because a record is made after every second frame: 7 becomes
    // 6. The last frame played is then also the newest record.
    const int M = n & ~1;
    std::vector<uint64_t> hashes((size_t)M + 2, 0);
    int failed = 0, pops = 0, redos = 0;

    for (int f = 1; f <= M; f++) {
        rewind_test_frame(f);
        // The picture of every frame is kept, but only even frames are recorded. The odd frames
        // are what the replays below are checked against.
        hashes[(size_t)f] = ppu_picture_hash();
        if (f % 2 == 0 && snap_save(s, size) == 0) {
            rewind_push(s);
            memcpy(newest, s, size);
        }
    }
    uint64_t H = rewind_bytes_used();
    int records = rewind_count();

    // Each pop gives the record before the current one. With M = 6 the records are frames 2, 4 and
    // 6: the first pop gives 4 and frame 5 is replayed, the second gives 2 and frame 3 is
    // replayed. It ends there, as frame 2 is the oldest, so pops is one less than the number of
    // records.
    for (int k = M; k > 3 && !failed; k -= 2) {
        if (!rewind_pop(s)) {
            printf("rewind-test: history ended early at frame %d\n", k);
            failed = 1;
            break;
        }
        play_restore(s);
        rewind_test_frame(k - 1);
        if (ppu_picture_hash() != hashes[(size_t)k - 1]) {
            printf("rewind-test: frame %d differs after rewinding\n", k - 1);
            failed = 1;
        }
        pops++;
    }

    if (!failed) {
        // For 90 frames after a rewind the steps taken back can still be undone. Playing 60 frames
        // inside that window must make no record and must lose none of those steps.
        rewind_hold_redo(90);
        int made = 0;
        for (int f = 1; f <= 60; f++) {
            machine_frame({PAD_RIGHT, 0}, 1);
            made += history_step(f, s, size);
        }
        if (made) {
            printf("rewind-test: %d records made inside the undo window\n", made);
            failed = 1;
        } else if (rewind_redo_count() != pops) {
            printf("rewind-test: %d steps can be undone, expected %d\n", rewind_redo_count(), pops);
            failed = 1;
        }
    }

    if (!failed && M >= 4) {
        // The way back ended at the record of frame 2, so the first redo gives frame 4. With M =
        // 6, frame 4 is checked by replaying frame 5.
        for (int f = 4; f <= M && !failed; f += 2) {
            if (!rewind_redo(s)) {
                printf("rewind-test: forward history ended early at frame %d\n", f);
                failed = 1;
                break;
            }
            redos++;
            if (f == M) {
                // After the newest record there is no further picture to compare with, so the
                // state itself must match byte for byte.
                if (memcmp(s, newest, size) != 0) {
                    printf("rewind-test: forward did not return to the newest state\n");
                    failed = 1;
                }
                break;
            }
            play_restore(s);
            rewind_test_frame(f + 1);
            if (ppu_picture_hash() != hashes[(size_t)f + 1]) {
                printf("rewind-test: frame %d differs going forward again\n", f + 1);
                failed = 1;
            }
        }
        // One more redo has to be refused; otherwise the history would run on past its end.
        if (!failed && rewind_redo(s)) {
            printf("rewind-test: forward went past the newest state\n");
            failed = 1;
        }
    }

    if (!failed) {
        // Goes back two steps so that there is something to undo, then plays past the end of the
        // window.
        rewind_pop(s);
        rewind_pop(s);
        play_restore(s);
        rewind_hold_redo(90);
        int first = 0;
        for (int f = 1; f <= 94; f++) {
            machine_frame({0, 0}, 1);
            // history_step() stands before the test of first, so it runs on all 94 frames and not
            // just up to the first record.
            if (history_step(f, s, size) && !first) {
                first = f;
                // The first new record must drop the steps that could be undone. If some are left,
                // the frame is stored negated: -90 fails the test for 90 below, and the message
                // turns the sign back.
                if (rewind_redo_count() != 0) first = -f;
            }
        }
        if (first != 90) {
            printf("rewind-test: the undo window ended at frame %d, expected %d\n", first < 0 ? -first : first, 90);
            failed = 1;
        }
    }
    rewind_hold_redo(0);

    // Bytes per record over the records actually made (none for a run of under 4 frames).
    printf("rewind-test: %d frames forward, %d steps back, %d steps forward again: %s; history %zu bytes (%.0f bytes "
           "per record)\n",
           M, pops, redos, failed ? "FAILED" : "all matched", (size_t)H, (double)H / (records > 0 ? records : 1));
    rewind_shutdown();
    free(s);
    free(newest);
    return failed ? 1 : 0;
}

// ---- reset test ----

static int reset_test(int n) {
    if (!rom_ok) return no_rom("reset-test");
    checks c{"ok:  ", "FAIL:", 0};
    for (int i = 0; i < n; i++) {
        machine_frame({0, 0}, 1);
    }
    uint64_t F0 = ppu.frame;
    uint8_t T0 = ram[game_ram::frame_tick];

    // Only the menu action is timed; the frames before and after it are not included.
    uint64_t t0 = SDL_GetPerformanceCounter();
    menu_action(ui_result(ACT_RESET, UI_ACTIVATED));
    double ms = (double)(SDL_GetPerformanceCounter() - t0) * 1000.0 / (double)SDL_GetPerformanceFrequency();
    char text[200];
    snprintf(text, sizeof text, "Play > Reset game after %d frames took %.3f ms (less than a frame)", n, ms);
    check(c, ms < 16.0, text);
    check(c, ppu.frame == F0, "the PPU's frame count goes on (not counted again from power-on)");
    check(c, ppu.dot_clock == 3 * cpu.cycles, "the PPU's clock is still the CPU's x 3");
    // The reset vector is the little-endian word at $FFFC. prg_ptr[3] covers the 8 KB from $E000,
    // and $E000 + $1FFC = $FFFC.
    uint16_t vector = (uint16_t)(mapper.prg_ptr[3][0x1FFC] | mapper.prg_ptr[3][0x1FFD] << 8);
    // The program counter equals the vector only while no instruction has run, so this has to be
    // checked before the next frame.
    check(c, state == SHOWN_GAME && cpu.pc == vector && (ppu.mask & PPUMASK_RENDER) == 0,
                "the game runs from the reset vector, with the PPU's registers reset (picture off)");

    // P is the first frame with the picture on (0: not yet), T30 the game's counter after 30
    // frames, and steady the number of late frames on which that counter went up by exactly one.
    int P = 0, T30 = -1, steady = 0;
    for (int f = 1; f <= 600; f++) {
        // Read before frame 31 runs, which is after 30 complete frames.
        if (f == 31) T30 = ram[game_ram::frame_tick];
        uint8_t before = ram[game_ram::frame_tick];
        machine_frame({0, 0}, 1);
        if (!P && (ppu.mask & PPUMASK_RENDER) != 0) P = f;
        // Frames 501 to 600, so 100 in all. The cast to 8 bits makes the step from 255 to 0 count
        // as one as well.
        if (f > 500 && (uint8_t)(ram[game_ram::frame_tick] - before) == 1) steady++;
    }
    check(c, ppu.frame == F0 + 600, "after it, one PPU frame per frame run");
    // Where the counter would be if the game had simply played on. It is one byte and wraps: 250 +
    // 30 gives 24.
    int expected = (T0 + 30) % 256;
    snprintf(text, sizeof text,
             "the game started over: the picture on again %d frames after the reset, its frame counter at %d 30 frames "
             "after it (%d without the reset), then counting every frame",
             P, T30, expected);
    // A restarted game spends some frames before it counts, so after 30 frames the counter must be
    // below 30.
    check(c, T30 != expected && T30 <= 29 && P >= 1 && P <= 59 && steady == 100, text);
    return summary("reset-test", c);
}

// ---- game shot, UI shot, self-test ----

// Reads a whole snapshot file; a file of any other length is refused.
static int read_state_file(const char* path, uint8_t* buf, size_t size) {
    FILE* f = nes_fopen(path, "rb");
    if (!f) return -1;
    size_t got = fread(buf, 1, size, f);
    // Trying to read one more byte finds a file that is too long; a short one shows in got. After
    // a refusal the buffer may already be partly overwritten.
    int extra = fgetc(f) != EOF;
    fclose(f);
    return got == size && !extra ? 0 : -1;
}

static int game_shot(const cmdline* o) {
    if (!rom_ok) return no_rom("game-shot");
    int loaded = 0;
    if (o->state_load) {
        size_t size = snap_size();
        uint8_t* buf = size ? (uint8_t*)malloc(size) : nullptr;
        // The order matters: the state is loaded only from a buffer that exists and was filled
        // completely.
        int ok = buf && read_state_file(o->state_load, buf, size) == 0 && snap_load(buf, size) == 0;
        free(buf);
        if (!ok) {
            fprintf(stderr, "game-shot: cannot load the state %s\n", o->state_load);
            return 1;
        }
        velmora_reset();
        loaded = 1;
    } else {
        sys.dip = dip_bits();
        nes_power();
    }
    widescreen_walk = walk_band();
    for (int i = 1; i <= o->game_shot_frames; i++) {
        // A fresh start presses Start during frames 151 to 160 to leave the title screen. A loaded
        // state gets no input, as it is already where it should be.
        machine_frame({(uint8_t)(!loaded && i >= 151 && i <= 160 ? PAD_START : 0), 0}, 1);
    }
    // Nothing is saved here; the message gives the overlays something to show in the picture.
    osd("State saved to slot %d", cfg.state_slot);
    draw_game_ex(0);
    draw_overlays(1);
    SDL_RenderPresent(renderer);
    // Drawn a second time because the contents of the back buffer are undefined after
    // SDL_RenderPresent, and the window is read back next.
    draw_game_ex(0);
    draw_overlays(1);
    int ok = write_window_png(o->game_shot) == 0;
    // An index outside its table falls back to entry 0. This affects only the names in the line
    // printed below.
    int ri = cfg.res_index >= 0 && cfg.res_index < n_res ? cfg.res_index : 0;
    int sh = cfg.shader >= 0 && cfg.shader < 5 ? cfg.shader : 0;
    printf("game-shot: %s -> %s (shader %s, resolution %s, display mode %d, band walk %d)\n", ok ? "wrote" : "FAILED",
           o->game_shot, shader_names[sh], res_names[ri] ? res_names[ri] : "", cfg.display_mode, (int)widescreen_walk);
    return ok ? 0 : 1;
}

// Works without a ROM; the frames behind the menu are then left out. A tab number out of range
// shows the Play tab.
static int ui_shot(const cmdline* o) {
    int tab = o->ui_shot_tab >= 0 && o->ui_shot_tab < TAB_COUNT ? o->ui_shot_tab : TAB_PLAY;
    menu_show_tab(tab);
    if (tab == TAB_UPDATES) {
        menu_action(ui_result(ACT_UPDATE, UI_ACTIVATED));
        // Waits for the update check to end, but for no more than 3000 x 10 ms, about 30 seconds.
        // The items are refreshed afterwards, so that the picture shows the result.
        for (int i = 0; i < 3000; i++) {
            updater_info u;
            updater_poll(&u);
            if (u.state != UPDATER_CHECKING) break;
            SDL_Delay(10);
        }
        refresh_update_items();
    }
    if (rom_ok)
        for (int i = 0; i < o->ui_shot_frames; i++) {
            machine_frame({0, 0}, 1);
        }
    draw_menu();
    SDL_RenderPresent(renderer);
    draw_menu();
    int ok = write_window_png(o->ui_shot) == 0;
    printf("ui-shot: %s -> %s\n", ok ? "wrote" : "FAILED", o->ui_shot);
    return ok ? 0 : 1;
}

// Plays n frames twice, the second time with run-ahead drawing after each frame. Equal hashes show
// that drawing ahead leaves the machine untouched. The first run does not power on by itself, so
// the caller must hand over a freshly started machine.
static int selftest(int n, const char* out) {
    if (!rom_ok) return no_rom("selftest");
    size_t size = snap_size();
    uint8_t* buf = size ? (uint8_t*)malloc(size) : nullptr;
    static uint8_t wram[8192];
    if (!buf || !play_buffers_alloc(0)) {
        fprintf(stderr, "selftest: out of memory\n");
        free(buf);
        play_buffers_free();
        return 1;
    }
    // Copied before the first run, which may write to it; the second run must start from the same
    // bytes.
    memcpy(wram, cart.wram, sizeof wram);
    for (int i = 0; i < n; i++) machine_frame({0, 0}, 1);
    uint64_t h1 = machine_hash(buf, size);

    memcpy(cart.wram, wram, sizeof wram);
    nes_power();
    for (int i = 0; i < n; i++) {
        machine_frame({0, 0}, 1);
        play_draw_ahead(2, nullptr);
    }
    uint64_t h2 = machine_hash(buf, size);

    // One more frame for the picture. Both hashes are already taken, so it cannot affect the
    // comparison.
    machine_frame({0, 0}, 1);
    draw_game_ex(0);
    SDL_RenderPresent(renderer);
    int wrote = write_frame_png(out) == 0;
    printf("selftest: %d frames, %s -> %s; run-ahead determinism %s\n", n, wrote ? "wrote" : "FAILED to write", out,
           h1 == h2 ? "OK" : "MISMATCH");
    free(buf);
    play_buffers_free();
    return h1 == h2 && wrote ? 0 : 1;
}

// A counted mode given a count of 0 or below does nothing useful, but must not fall
// through into the interactive program either (a script waiting for it would hang).
static int bad_count(const char* mode, int n) {
    fprintf(stderr, "%s: the frame count must be above 0 (got %d)\n", mode, n);
    return 1;
}

enum { MODE_NONE, MODE_TOUCH, MODE_TRIGGER, MODE_CHORD, MODE_REWIND, MODE_RESET, MODE_GAME_SHOT, MODE_UI_SHOT,
       MODE_SELFTEST };

// The test mode the command line asks for, in the order they are tried.
static int mode_asked(const cmdline* o) {
    if (o->touch_test) return MODE_TOUCH;
    if (o->trigger_test) return MODE_TRIGGER;
    if (o->chord_test) return MODE_CHORD;
    // The "given" flag matters for a count of 0 or below: the mode is still chosen, and
    // run_test_modes() can then report the bad count.
    if (o->rewind_test_given || o->rewind_test > 0) return MODE_REWIND;
    if (o->reset_test_given || o->reset_test > 0) return MODE_RESET;
    if (o->game_shot) return MODE_GAME_SHOT;
    if (o->ui_shot) return MODE_UI_SHOT;
    if (o->selftest_given || o->selftest_frames > 0) return MODE_SELFTEST;
    return MODE_NONE;
}

// Answers without running anything. It uses the same choice as run_test_modes(), so the two cannot
// disagree.
int test_mode_asked(const cmdline* o) { return mode_asked(o) != MODE_NONE; }

// Returns 1 when a mode was asked for, with its exit code in *code, also when the count was
// refused. Returns 0 and leaves *code alone when the program should start normally.
int run_test_modes(const cmdline* o, int* code) {
    switch (mode_asked(o)) {
    case MODE_TOUCH: *code = touchpad_selftest(); break;
    case MODE_TRIGGER: *code = trigger_test(); break;
    case MODE_CHORD: *code = chord_test(); break;
    case MODE_REWIND:
        *code = o->rewind_test > 0 ? rewind_test(o->rewind_test) : bad_count("rewind-test", o->rewind_test);
        break;
    case MODE_RESET:
        *code = o->reset_test > 0 ? reset_test(o->reset_test) : bad_count("reset-test", o->reset_test);
        break;
    case MODE_GAME_SHOT: *code = game_shot(o); break;
    case MODE_UI_SHOT: *code = ui_shot(o); break;
    case MODE_SELFTEST:
        *code = o->selftest_frames > 0 ? selftest(o->selftest_frames, o->selftest_out)
                                       : bad_count("selftest", o->selftest_frames);
        break;
    default: return 0;
    }
    // Output to a pipe or file is usually buffered, so the result lines are pushed out here,
    // whichever way the caller then ends the program.
    fflush(stdout);
    return 1;
}
