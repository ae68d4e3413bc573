// Loading and identifying the remake ROM, the reads of its image, and the start-up run
// whose end state every later sandbox run starts from.
#include "remake/velmora_rom.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_music.h"
#include "remake/velmora_resync.h"
#include "remake/velmora_sandbox.h"
#include "remake/velmora_track.h"
#include "core/cart.h"
#include "core/digest.h"
#include "dumps/recstore.h"
#include "dumps/romzip.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
remake_rom vm_rec;
} // namespace
const remake_rom& vm = vm_rec;

namespace {

// The start-up runs here first, so that a ROM whose game does not start leaves the one
// loaded before as it was.
snes_sandbox* sb_try;

enum : uint32_t { MIN_FILE = 22, MAX_FILE = 0x400200, MIN_IMAGE = 0x100000 };
// Instructions the start-up may take.
constexpr int STARTUP_STEPS = 2000000;
// Bytes its DMA may move, bounded apart from its instructions (one write to $420B moves up
// to 512 KiB). A start-up fills VRAM (64 KiB), CGRAM, OAM and its work RAM (128 KiB) a few
// times; 16 MiB is what the step limit allowed when a DMA byte counted as an eighth of a step.
constexpr int64_t STARTUP_DMA_BYTES = 16 << 20;

// How the loaded ROM was identified (velmora_identified).
int identified;

void put_msg(char* msg, int msg_size, const char* text) {
    if (msg && msg_size > 0) snprintf(msg, (size_t)msg_size, "%s", text);
}

// The remake's start-up in s, from its reset code to its wait for the vertical blank: 1,
// or 0 with what stopped it in why ("BRK at $03:8000").
bool run_startup(snes_sandbox* s, char* why, size_t why_size) {
    memset(s, 0, sizeof *s);
    cpu816_state& c = s->cpu816;
    c.E = 0;
    c.P = 0x34;
    c.S = 0x01FF;
    c.user = s;
    c.read = sb_read;
    c.write = sb_write;
    uint32_t entry = velmora_reloc(remake_code::reset);
    uint32_t stop = velmora_reloc(remake_code::nmi_wait);
    c.PBR = (uint8_t)(entry >> 16);
    c.PC = (uint16_t)entry;
    int64_t dma_start = snes_dma_bytes;
    uint32_t at = entry;
    for (int n = 0; n < STARTUP_STEPS; n++) {
        at = ((uint32_t)c.PBR << 16) | c.PC;
        if (at == stop) return true;
        cpu816_step(&c);
        if (c.halted || c.broke) break;
        if (snes_dma_bytes - dma_start > STARTUP_DMA_BYTES) break;
    }
    fprintf(stderr, "velmora: the game's start-up did not reach its NMI wait (pc %02X:%04X)\n", c.PBR, c.PC);
    if (c.halted || c.broke) {
        // The instruction that stopped it: BRK, COP, STP or WAI.
        uint8_t op = sb_read(s, at);
        const char* what = op == 0x00 ? "BRK" : op == 0x02 ? "COP" : op == 0xDB ? "STP" : op == 0xCB ? "WAI" : "a stop";
        snprintf(why, why_size, "%s at $%02X:%04X", what, (unsigned)(at >> 16), (unsigned)(at & 0xFFFF));
    } else if (snes_dma_bytes - dma_start > STARTUP_DMA_BYTES) {
        snprintf(why, why_size, "its DMA moved over %d MiB by $%02X:%04X", (int)(STARTUP_DMA_BYTES >> 20), c.PBR, c.PC);
    } else {
        snprintf(why, why_size, "still running at $%02X:%04X after %d,%03d,%03d instructions", c.PBR, c.PC,
                 STARTUP_STEPS / 1000000, STARTUP_STEPS / 1000 % 1000, STARTUP_STEPS % 1000);
    }
    return false;
}

// The start-up failed: the message says so and what stopped it.
void startup_failed(char* msg, int msg_size, const char* why) {
    if (msg && msg_size > 0)
        snprintf(msg, (size_t)msg_size,
                 "the ROM's game did not start in the sandbox: its start-up did not reach its wait (%s); an unaltered dump is needed",
                 why);
}

void unknown_version(char* msg, int msg_size, const char* sha_hex, const char* why) {
    if (msg && msg_size > 0)
        snprintf(msg, (size_t)msg_size, "unknown version (SHA-1 %.12s...): %s; the USA Velmora (or Velmora + Orvendel) is needed",
                 sha_hex, why);
}

// From now on the image is known by its digest. 0, or -1 when the record could not be written.
int record_edition(int row) {
    recstore_record r{};
    r.kind = RECSTORE_REMAKE;
    memcpy(r.sha1_hex, vm_rec.sha1_hex, sizeof r.sha1_hex);
    r.edition = row;
    snprintf(r.title, sizeof r.title, "%s", vm_rec.name);
    char why[200] = "";
    if (recstore_put(&r, why, sizeof why) == 0) return 0;
    fprintf(stderr, "velmora: %s\n", why);
    return -1;
}

} // namespace

uint32_t velmora_reloc_by(const reloc_row* moved, uint32_t addr) {
    if (!moved) return addr;
    for (const reloc_row* r = moved; r->to; r++)
        if (addr >= r->from && addr < r->to) return (uint32_t)((int64_t)addr + r->delta) & 0xFFFFFF;
    return addr;
}

uint32_t velmora_reloc(uint32_t addr) { return velmora_reloc_by(vm.moved, addr); }

uint8_t vm_rom_byte(uint32_t addr) {
    uint32_t off = vm_offset(addr & 0xFFFFFF);
    return (vm.rom && off < vm.size) ? vm.rom[off] : 0;
}

uint8_t velmora_byte(uint32_t addr) { return vm_rom_byte(velmora_reloc(addr)); }

uint8_t velmora_run_byte(uint32_t base, uint32_t index) { return vm_rom_byte((base + index) & 0xFFFFFF); }

int judge_snes_rom(const char* name, const uint8_t* data, size_t size, void* user) {
    (void)name;
    if ((size & 0x7FFF) == 0x200) {
        data += 512;
        size -= 512;
    }
    uint8_t digest[20];
    char hex[41];
    rom_sha1(data, size, digest);
    rom_hex(digest, 20, hex);
    if (velmora_find_edition(hex)) return 2;
    // No digest names it: a member that holds the remake's code is the one to try (a zip may
    // hold other images before it).
    char why[96];
    if (velmora_code_layout(data, size, why, sizeof why)) return 1;
    judge_note* note = (judge_note*)user;
    if (note && !note->refused) {
        note->refused = 1;
        memcpy(note->sha1_hex, hex, sizeof note->sha1_hex);
        snprintf(note->why, sizeof note->why, "%s", why);
    }
    return 0;
}

int velmora_unload() {
    music_stop();
    free(vm_rec.rom);
    memset(&vm_rec, 0, sizeof vm_rec);
    velmora_track_unready();
    return 0;
}

int velmora_load(const char* path, char* msg, int msg_size) {
    FILE* f = path ? nes_fopen(path, "rb") : nullptr;
    if (!f) {
        put_msg(msg, msg_size, "cannot open the file");
        return -1;
    }
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
    if (len < (long)MIN_FILE || len > (long)MAX_FILE) {
        fclose(f);
        put_msg(msg, msg_size, len < 0 ? "cannot read the file" : "not a Velmora ROM (size)");
        return -1;
    }
    uint8_t* data = (uint8_t*)malloc((size_t)len);
    bool ok = data && fseek(f, 0, SEEK_SET) == 0 && fread(data, 1, (size_t)len, f) == (size_t)len;
    fclose(f);
    if (!ok) {
        free(data);
        put_msg(msg, msg_size, "cannot read the file");
        return -1;
    }
    size_t size = (size_t)len;

    if (romzip_is_zip(data, size)) {
        uint8_t* member = nullptr;
        size_t member_size = 0;
        judge_note note{};
        int r = romzip_pick(data, size, MIN_IMAGE, MAX_FILE, judge_snes_rom, &note, &member, &member_size);
        free(data);
        if (r != 0) {
            if (r == -2 && note.refused)   // only images that are not the remake
                unknown_version(msg, msg_size, note.sha1_hex, note.why);
            else
                put_msg(msg, msg_size, r == -3 ? "the zip's ROM is packed in a way this program cannot unpack (only stored or deflated files)"
                                       : r == ZIP_PICK_TOO_MUCH ? "the zip asks for more unpacking than one ROM needs"
                                                                : "no Velmora ROM in the zip");
            return -1;
        }
        data = member;
        size = member_size;
    }
    if (size < MIN_IMAGE) {
        free(data);
        put_msg(msg, msg_size, "not a Velmora ROM (size)");
        return -1;
    }
    const uint8_t* image = data;
    size_t image_size = size;
    if ((size & 0x7FFF) == 0x200) {
        image += 512;
        image_size -= 512;
    }

    uint8_t digest[20];
    char sha_hex[41], md5_hex[33];
    rom_sha1(image, image_size, digest);
    rom_hex(digest, 20, sha_hex);
    uint8_t md5[16];
    rom_md5(image, image_size, md5);
    rom_hex(md5, 16, md5_hex);
    // Known by its digest (one the build names or one recorded before), or else by the
    // remake's code at the sites the presentation reads, which also tells its layout.
    const known_edition* ed = velmora_find_edition(sha_hex);
    int row = 0;
    if (!ed) {
        char why[96];
        row = velmora_code_layout(image, image_size, why, sizeof why);
        if (!row) {
            free(data);
            unknown_version(msg, msg_size, sha_hex, why);
            return -1;
        }
    }

    uint8_t* rom = (uint8_t*)malloc(image_size);
    if (!rom) {
        free(data);
        put_msg(msg, msg_size, "out of memory");
        return -1;
    }
    memcpy(rom, image, image_size);
    uint32_t crc = rom_crc32(image, image_size);
    free(data);

    if (!sb_try) sb_try = (snes_sandbox*)calloc(1, sizeof(snes_sandbox));
    if (sandboxes_ensure() != 0 || !sb_try) {
        free(rom);
        put_msg(msg, msg_size, "the ROM's game did not start in the sandbox");
        return -1;
    }

    // The new image goes in for the start-up; the old record comes back when it fails.
    remake_rom before = vm_rec;
    remake_rom next{};
    next.rom = rom;
    next.size = image_size;
    snprintf(next.path, sizeof next.path, "%s", path);
    memcpy(next.sha1_hex, sha_hex, sizeof next.sha1_hex);
    memcpy(next.md5_hex, md5_hex, sizeof next.md5_hex);
    next.crc32 = crc;
    if (ed) {
        snprintf(next.name, sizeof next.name, "%s", ed->name ? ed->name : "");
        next.moved = ed->moved;
    } else {
        // The other editions share the first one's layout and are taken for it: only their
        // digests would tell them apart.
        snprintf(next.name, sizeof next.name, "%s", row == 4 ? "Velmora + Orvendel (USA)" : "Velmora (USA)");
        next.moved = row == 4 ? orvendel_moved : nullptr;
    }
    vm_rec = next;
    char why[96];
    if (!run_startup(sb_try, why, sizeof why)) {
        vm_rec = before;
        free(rom);
        startup_failed(msg, msg_size, why);
        return -1;
    }

    // Committed: the previous ROM goes, with its music.
    vm_rec = before;
    velmora_unload();
    vm_rec = next;
    memcpy(sb_base, sb_try, sizeof *sb_base);
    sb_base->cpu816.user = sb_base;
    sb_base->wram[remake_ram::nmi_flag] = 0;
    identified = !row ? VELMORA_BY_DIGEST : record_edition(row) == 0 ? VELMORA_BY_STARTUP : VELMORA_BY_STARTUP_UNRECORDED;
    velmora_attach();
    music_start();
    return 0;
}

int velmora_loaded() { return vm.rom ? 1 : 0; }
int velmora_identified() { return vm.rom ? identified : VELMORA_BY_DIGEST; }
const char* velmora_name() { return vm.name; }
const char* velmora_sha1() { return vm.sha1_hex; }
const char* velmora_md5() { return vm.md5_hex; }
const char* velmora_path() { return vm.path; }
uint32_t velmora_crc32() { return vm.crc32; }
