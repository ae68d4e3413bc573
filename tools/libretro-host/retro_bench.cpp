// retro-bench: loads a libretro core with dlopen, gives it an image, runs it
// for N frames without video, sound or input, and prints the frame rate.
//
//   retro-bench CORE.so IMAGE [FRAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// The few pieces of the libretro calling convention this host needs.
struct game_info {
    const char* path;
    // The host fills these two with the whole image held in memory; path goes along beside them.
    const void* data;
    size_t size;
    const char* meta;
};
// These signatures must match the core's C ABI exactly, since dlsym gives untyped addresses and
// the compiler cannot check them.
typedef bool (*environment_fn)(unsigned cmd, void* data);
typedef void (*video_fn)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*sample_fn)(int16_t left, int16_t right);
typedef size_t (*sample_batch_fn)(const int16_t* data, size_t frames);
typedef void (*input_poll_fn)();
typedef int16_t (*input_state_fn)(unsigned port, unsigned device, unsigned index, unsigned id);

constexpr unsigned env_get_system_directory = 9;
constexpr unsigned env_set_pixel_format = 10;
constexpr unsigned env_get_save_directory = 31;

const char* dir = ".";
unsigned long video_frames;
unsigned long audio_frames;

// The core calls this with a request number; the type behind data depends on cmd. False tells the
// core that the request is not supported.
bool on_environment(unsigned cmd, void* data) {
    switch (cmd) {
    case env_get_system_directory:
    case env_get_save_directory:
        *(const char**)data = dir;
        return true;
    // Any format is accepted without reading data, because on_video never looks at the pixels.
    case env_set_pixel_format:
        return true;
    default:
        return false;
    }
}
// Counts calls, whatever the arguments, so a call with a null picture counts too.
void on_video(const void*, unsigned, unsigned, size_t) { video_frames++; }
void on_sample(int16_t, int16_t) { audio_frames++; }
// Returning the full count tells the core that every frame was consumed, so it has nothing to send
// again.
size_t on_sample_batch(const int16_t*, size_t frames) {
    audio_frames += frames;
    return frames;
}
void on_input_poll() {}
int16_t on_input_state(unsigned, unsigned, unsigned, unsigned) { return 0; }

// T is deduced from the pointer passed in, so one helper serves every signature. On failure *out
// is null and the missing name is printed.
template <typename T> bool sym(void* lib, const char* name, T* out) {
    *out = (T)dlsym(lib, name);
    if (!*out) fprintf(stderr, "retro-bench: the core has no %s\n", name);
    return *out != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: retro-bench CORE.so IMAGE [FRAMES]\n");
        return 2;
    }
    long frames = argc > 3 ? strtol(argv[3], nullptr, 10) : 600;
    // Text without a leading number parses as 0 and ends here. The default of 600 never does, so
    // argv[3] exists when it is printed.
    if (frames <= 0) {
        fprintf(stderr, "retro-bench: bad frame count %s\n", argv[3]);
        return 2;
    }
    FILE* f = fopen(argv[2], "rb");
    if (!f) {
        fprintf(stderr, "retro-bench: cannot open %s\n", argv[2]);
        return 1;
    }
    // Static storage keeps these 4 MiB (4 << 20 = 4194304 bytes) off the stack and valid for as
    // long as the core runs.
    static unsigned char image[4 << 20];
    size_t size = fread(image, 1, sizeof image, f);
    fclose(f);

    // RTLD_NOW resolves the core's functions at load, so an unresolved one fails here and not in
    // the timed loop.
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "retro-bench: %s\n", dlerror());
        return 1;
    }
    void (*set_environment)(environment_fn);
    void (*set_video)(video_fn);
    void (*set_sample)(sample_fn);
    void (*set_sample_batch)(sample_batch_fn);
    void (*set_input_poll)(input_poll_fn);
    void (*set_input_state)(input_state_fn);
    void (*init)();
    bool (*load_game)(const game_info*);
    void (*run)();
    void (*unload_game)();
    void (*deinit)();
    // The chain stops at the first missing symbol, so one name is reported.
    if (!sym(lib, "retro_set_environment", &set_environment) || !sym(lib, "retro_set_video_refresh", &set_video) ||
        !sym(lib, "retro_set_audio_sample", &set_sample) ||
        !sym(lib, "retro_set_audio_sample_batch", &set_sample_batch) ||
        !sym(lib, "retro_set_input_poll", &set_input_poll) || !sym(lib, "retro_set_input_state", &set_input_state) ||
        !sym(lib, "retro_init", &init) || !sym(lib, "retro_load_game", &load_game) || !sym(lib, "retro_run", &run) ||
        !sym(lib, "retro_unload_game", &unload_game) || !sym(lib, "retro_deinit", &deinit))
        return 1;

    // libretro wants the environment callback set before retro_init, which may already call it;
    // the others must be in place before the first retro_run.
    set_environment(on_environment);
    init();
    set_video(on_video);
    set_sample(on_sample);
    set_sample_batch(on_sample_batch);
    set_input_poll(on_input_poll);
    set_input_state(on_input_state);
    game_info gi = {argv[2], image, size, nullptr};
    if (!load_game(&gi)) {
        fprintf(stderr, "retro-bench: the core refused %s\n", argv[2]);
        return 1;
    }
    // Timing starts after loading, so only the run calls are measured.
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; i++) run();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("frames: %ld\n", frames);
    printf("seconds: %.3f\n", secs);
    // 600 frames in 2.0 seconds print 300.0; a zero interval prints 0.0 and avoids the division.
    printf("fps: %.1f\n", secs > 0 ? frames / secs : 0.0);
    printf("video frames: %lu\n", video_frames);
    // Teardown reverses the setup: the game goes before the core.
    unload_game();
    deinit();
    return 0;
}
