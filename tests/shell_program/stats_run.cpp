// Developer benchmark: the program's paced main loop on the shell test cartridge for a
// number of frames, with --stats, reporting the frame rate and the lowest audio queue.
//   stats_run FRAMES STATS_FILE
#include "shell/view/audio_out.h"
#include "shell/view/shell_main.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/recomp.h"
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint16_t no_entries[32768];
static recomp_routine_fn no_funcs[1];
static char demo_sha1[41];
// The tables stay zeroed; demo_sha1 is filled in main before the unit is installed. All of it is
// static because the unit holds pointers to it.
static recomp_unit demo_unit = {no_entries, no_funcs, 0, demo_sha1, nullptr, nullptr};

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: stats_run FRAMES STATS_FILE\n");
        return 2;
    }
    const char* rom = QUILL_ROM_DIR "/shell_demo.nes";
    if (cart_load(rom) != 0) return 1;
    memcpy(demo_sha1, cart.sha1_hex, sizeof demo_sha1);
    recomp_install_unit(&demo_unit);
    // Writable arrays, since args holds plain char pointers, which string literals do not convert
    // to.
    char a0[] = "quillport", a2[] = "--play", a3[] = "--stats", a5[] = "--quit-after";
    char a1[1024];
    snprintf(a1, sizeof a1, "%s", rom);
    // The command line's order is swapped here: the stats file follows --stats, the frame count
    // --quit-after. The 7 given to shell_startup leaves out the closing null.
    char* args[] = {a0, a1, a2, a3, argv[2], a5, argv[1], nullptr};
    auto t0 = std::chrono::steady_clock::now();
    int code = 0;
    if (!shell_startup(7, args, &code)) return code;
    shell_loop_begin();
    int iterations = 0, min_queue = 1 << 30, empty = 0;
    double first_ms = 0;
    auto loop0 = std::chrono::steady_clock::now();
    while (shell_loop_iteration()) {
        // Counted from before shell_startup but after the cart_load call above; the frame rate
        // counts from loop0 and so leaves start-up out.
        if (iterations == 0)
            first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        int q = audio_out_queued_ms();
        // The first 121 iterations are not sampled: of 600, numbers 121 to 599 count. With none
        // sampled, the report shows the starting value, 1073741824.
        if (iterations > 120) {
            if (q < min_queue) min_queue = q;
            if (q == 0) empty++;
        }
        iterations++;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - loop0).count();
    printf("stats_run: %d iterations in %.3f s = %.4f fps; start-up to first frame %.1f ms; "
           "lowest audio queue %d ms, empty on %d iterations; audio device %s\n",
           iterations, secs, iterations / secs, first_ms, min_queue, empty, audio_out_is_open() ? "open" : "closed");
    shell_shutdown(1, args);
    return 0;
}
