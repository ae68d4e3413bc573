// The remake loader over any file, and the remake's code with any bytes: the first byte
// of an input chooses. Even: the rest is the file given to the loader (sizes, the zip and
// its picker, the copier header, the edition). Odd: the next three bytes are an offset
// into the project's remake image and the rest replaces its bytes there; the image is
// taken as a known edition, started in the sandbox, and a few frames of the arcade test
// program are run, drawn and heard with it.
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "core/digest.h"
#include "core/hooks.h"
#include "core/sys.h"
#include "remake/velmora.h"
#include "remake/velmora_rom.h"
#include "tests/fuzz/fuzz_reach.h"
#include "tests/fuzz/fuzz_seeds.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

static std::vector<uint8_t> image, arcade;
static std::string dir_path, file_path;

static std::vector<uint8_t> read_all(const char* path) {
    std::vector<uint8_t> v;
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    int c;
    while ((c = getc(f)) != EOF) v.push_back((uint8_t)c);
    fclose(f);
    return v;
}

static void remove_files() {
    unlink(file_path.c_str());
    rmdir(dir_path.c_str());
}

static void hook(uint16_t pc) { velmora_hook(pc); }

static void write_seeds() {
    std::vector<uint8_t> s = {1, 0x00, 0x80, 0x03, 0xEA, 0xEA};  // two NOPs at the start-up's entry
    fuzz_seed("entry", s.data(), s.size());
    s = {1, 0x00, 0x00, 0x00, 0x00};  // an untouched byte
    fuzz_seed("same", s.data(), s.size());
    s = {0, 'P', 'K', 3, 4};
    fuzz_seed("zip", s.data(), s.size());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz_seeds_dir()) {
        write_seeds();
        exit(0);
    }
    image = read_all(QUILL_ROM_DIR "/remake_image.sfc");
    arcade = read_all(QUILL_ROM_DIR "/remake_arcade.nes");
    if (cart_load_image("remake_arcade.nes", arcade.data(), arcade.size()) != 0) abort();
    char shm[] = "/dev/shm/quill-fuzz-remake-XXXXXX", tmp[] = "/tmp/quill-fuzz-remake-XXXXXX";
    char* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) abort();
    dir_path = dir;
    file_path = dir_path + "/remake.sfc";
    atexit(remove_files);
    fuzz_reach_init("fuzz_remake", "a start-up that reached its wait, then frames drawn");
    return 0;
}

static void run_frames() {
    nes_power();
    sys.native = 0;
    machine_hook_set({HOOK_EXEC, hook, nullptr, {0x965C, 0xA2D7, 0xADAB}}, 1);
    velmora_attach();
    velmora_power();
    velmora_enabled = 1;
    velmora_music_enabled = 1;
    static uint32_t picture[256 * 240];
    static int16_t sound[1600];
    for (int f = 0; f < 3; f++) {
        nes_set_pad(0, (uint8_t)(f == 1 ? 8 : 0));
        nes_run_frame();
        velmora_render(picture, 256, 0, 0, 256, 240);
        velmora_music_frame();
        velmora_music_mix(sound, 800, 48000);
    }
    machine_hook_set({HOOK_EXEC, hook, nullptr, {0x965C, 0xA2D7, 0xADAB}}, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        if (size < 4) return 0;
        file = image;
        size_t at = (data[1] | data[2] << 8 | (size_t)data[3] << 16) % file.size();
        for (size_t i = 4; i < size && at < file.size(); i++) file[at++] = data[i];
        uint8_t sha[20];
        char hex[41];
        rom_sha1(file.data(), file.size(), sha);
        rom_hex(sha, 20, hex);
        velmora_add_edition(hex, "Velmora (fuzz)", nullptr);
    } else {
        file.assign(data + 1, data + size);
    }
    FILE* f = fopen(file_path.c_str(), "wb");
    if (!f || (!file.empty() && fwrite(file.data(), 1, file.size(), f) != file.size()) || fclose(f) != 0) abort();
    char msg[200];
    bool loaded = velmora_load(file_path.c_str(), msg, sizeof msg) == 0;
    if (loaded) run_frames();
    velmora_unload();
    velmora_restore_editions();
    fuzz_reach(loaded);
    return 0;
}
