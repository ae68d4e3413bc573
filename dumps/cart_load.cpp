// A load is built in a staging record and replaces the live cartridge only when it has
// wholly succeeded, so a bad file never leaves the boards pointing at freed images.
#include "dumps/cart_load.h"
#include "core/cart.h"
#include "core/digest.h"
#include "dumps/gamefacts.h"
#include "dumps/identity.h"
#include "dumps/romzip.h"
#include "platform/files.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

char load_error[160];

// The cause of a failed load in the player's words (the diagnostic goes to stderr).
__attribute__((format(printf, 1, 2))) void cause(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(load_error, sizeof load_error, fmt, ap);
    va_end(ap);
}

const uint64_t max_file = 64u << 20;
const size_t min_image = 16 + 16384;
const size_t max_member = 16 + 512 + (1u << 20);
cart_state staged;

bool ascii_lower_eq(char a, char b) {
    if (a >= 'A' && a <= 'Z') a = (char)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = (char)(b - 'A' + 'a');
    return a == b;
}

bool starts_with_nocase(const char* s, const char* prefix) {
    for (; *prefix; s++, prefix++)
        if (!*s || !ascii_lower_eq(*s, *prefix)) return false;
    return true;
}

bool equals_nocase(const char* a, const char* b) { return starts_with_nocase(a, b) && strlen(a) == strlen(b); }

const char* file_name_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Reads a whole file of 1 byte to max bytes into a new buffer: 0, -1 cannot read, -2 too
// small (below min), -3 too large, -4 out of memory.
int read_whole(FILE* f, uint64_t min, uint64_t max, uint8_t** out, size_t* out_size) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    int64_t end = _ftelli64(f);
#else
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    int64_t end = (int64_t)ftello(f);
#endif
    if (end < 0) return -1;
    if ((uint64_t)end < min) return -2;
    if ((uint64_t)end > max) return -3;
    if (fseek(f, 0, SEEK_SET) != 0) return -1;
    size_t n = (size_t)end;
    uint8_t* buf = (uint8_t*)malloc(n ? n : 1);
    if (!buf) return -4;
    if (fread(buf, 1, n, f) != n) {
        free(buf);
        return -1;
    }
    *out = buf;
    *out_size = n;
    return 0;
}

// PRG and CHR sizes the header declares (NES 2.0 adds the size nibbles of byte 9; a
// nibble of $F is a plain count, the exponent form is not recognised).
void header_sizes(const uint8_t* h, uint64_t* prg, uint64_t* chr) {
    if ((h[7] & 0x0C) == 8) {
        *prg = (uint64_t)((h[9] & 0x0F) << 8 | h[4]) * 16384;
        *chr = (uint64_t)((h[9] >> 4) << 8 | h[5]) * 8192;
    } else {
        *prg = (uint64_t)h[4] * 16384;
        *chr = (uint64_t)h[5] * 8192;
    }
}

void read_header(const uint8_t* h, cart_state* c) {
    uint8_t f6 = h[6], f7 = h[7];
    c->vs_ppu = -1;
    if ((f7 & 0x0C) == 8) {
        c->nes2 = 1;
        c->mapper = (h[8] & 0x0F) << 8 | (f7 & 0xF0) | f6 >> 4;
        c->submapper = h[8] >> 4;
        if ((f7 & 3) == 1) {
            c->vs = 1;
            c->vs_ppu = h[13] & 0x0F;
        }
        if (c->mapper == 99) c->vs = 1;
    } else {
        bool clean_tail = true;
        for (int i = 8; i < 16; i++)
            if (h[i]) clean_tail = false;
        if (clean_tail) {
            c->mapper = (f7 & 0xF0) | f6 >> 4;
            c->vs = (f7 & 1) || c->mapper == 99;
        } else {
            // Text or junk in bytes 8-15 ("DiskDude!"): only the low nibble is trusted.
            c->mapper = f6 >> 4;
            c->vs = f7 & 1;
        }
    }
    c->vertical = f6 & 1;
    c->battery = (f6 >> 1) & 1;
    c->four_screen = (f6 >> 3) & 1;
    uint64_t prg, chr;
    header_sizes(h, &prg, &chr);
    c->prg_size = (uint32_t)prg;
    c->chr_size = (uint32_t)chr;
}

// The arcade board, whatever the header said.
void force_arcade_board(cart_state* c) {
    c->mapper = 99;
    c->vs = 1;
    c->vs_ppu = 5;
    c->battery = 0;
}

// An iNES image whose program and character data are of the game's sizes and whose program
// holds the game's facts.
bool image_is_game(const uint8_t* data, size_t size) {
    if (size < 16) return false;
    uint64_t prg, chr;
    header_sizes(data, &prg, &chr);
    uint64_t off = (data[6] & 4) ? 528 : 16;
    if (prg != GAME_PRG_SIZE || chr != GAME_CHR_SIZE || size < off + prg + chr) return false;
    return gamefacts_program(data + off, nullptr, 0) == 1;
}

// The zip picker's judge for unzip_dump: judge_nes's answer, and beside it the first image
// whose program is the game's, kept for when no member is a known dump.
struct dump_pick {
    uint8_t* game = nullptr;
    size_t size = 0;
};

int judge_dump(const char* name, const uint8_t* data, size_t size, void* user) {
    int r = judge_nes(name, data, size, nullptr);
    dump_pick* p = (dump_pick*)user;
    if (r == 1 && !p->game && image_is_game(data, size)) {
        p->game = (uint8_t*)malloc(size);
        if (p->game) {
            memcpy(p->game, data, size);
            p->size = size;
        }
    }
    return r;
}

} // namespace

void cart_force_arcade_board() {
    if (cart.prg) force_arcade_board(&cart);
}

int judge_nes(const char*, const uint8_t* data, size_t size, void*) {
    if (size < 16 || memcmp(data, "NES\x1A", 4) != 0) return 0;
    uint64_t prg, chr;
    header_sizes(data, &prg, &chr);
    if (prg + chr == 0) return 0;
    uint64_t off = (data[6] & 4) ? 528 : 16;
    if (size < off + prg + chr) return 0;
    uint8_t sha[20];
    char hex[41];
    rom_sha1(data + off, prg + chr, sha);
    rom_hex(sha, 20, hex);
    return identity_known_title(hex) ? 2 : 1;
}

int unzip_dump(const char* path, const uint8_t* zip, size_t size, uint8_t** out_image, size_t* out_size) {
    const char* name = file_name_of(path);
    int variant = starts_with_nocase(name, "quilrnara") ? 1 : 0;
    const uint8_t* archives[2] = {zip, nullptr};
    size_t sizes[2] = {size, 0};
    if (romzip_vs_set(archives, sizes, 1, variant, out_image, out_size, nullptr) == 0) return 0;
    // A known dump first; else the first image that is the game; else the first image.
    dump_pick game;
    int r = romzip_pick(zip, size, min_image, max_member, judge_dump, &game, out_image, out_size);
    if (r == 0 && game.game && judge_nes(nullptr, *out_image, *out_size, nullptr) != 2) {
        free(*out_image);
        *out_image = game.game;
        *out_size = game.size;
        return 0;
    }
    free(game.game);
    if (r == 0) return 0;
    if (equals_nocase(name, "quilrnar.zip")) return r;
    // A clone set zip usually holds only its own chip and needs the parent beside it.
    char parent_path[4096];
    int n = snprintf(parent_path, sizeof parent_path, "%.*squilrnar.zip", (int)(name - path), path);
    if (n < 0 || (size_t)n >= sizeof parent_path) return r;
    FILE* f = nes_fopen(parent_path, "rb");
    if (!f) return r;
    uint8_t* parent = nullptr;
    size_t parent_size = 0;
    int got = read_whole(f, 1, max_file, &parent, &parent_size);
    fclose(f);
    if (got != 0) return r;
    archives[1] = parent;
    sizes[1] = parent_size;
    int set = romzip_vs_set(archives, sizes, 2, variant, out_image, out_size, nullptr);
    free(parent);
    return set == 0 ? 0 : r;
}

int cart_load_image(const char* path, const uint8_t* image, size_t size) {
    load_error[0] = 0;
    if (size < min_image) {
        cause("file too small");
        fprintf(stderr, "cart: file too small\n");
        return -1;
    }
    if (memcmp(image, "NES\x1A", 4) != 0) {
        cause("not an iNES file");
        fprintf(stderr, "cart: not an iNES file\n");
        return -1;
    }
    cart_state* c = &staged;
    memset(c, 0, sizeof *c);
    snprintf(c->path, sizeof c->path, "%s", path ? path : "");
    read_header(image, c);
    // Every board divides by its bank count: an image without PRG cannot be mapped.
    if (c->prg_size == 0) {
        cause("the header declares no PRG ROM");
        fprintf(stderr, "cart: the header declares no PRG ROM\n");
        return -1;
    }
    uint64_t off = (image[6] & 4) ? 528 : 16;  // a 512-byte trainer is skipped, unused
    uint64_t data_len = (uint64_t)c->prg_size + c->chr_size;
    if (size < off + data_len) {
        cause("truncated: the header declares %u bytes of PRG and CHR", (unsigned)data_len);
        fprintf(stderr, "cart: truncated ROM (expected %u bytes of PRG+CHR)\n", (unsigned)data_len);
        return -1;
    }
    c->prg = (uint8_t*)malloc(c->prg_size);
    c->chr = c->chr_size ? (uint8_t*)malloc(c->chr_size) : nullptr;
    if (!c->prg || (c->chr_size && !c->chr)) {
        free(c->prg);
        free(c->chr);
        cause("out of memory");
        fprintf(stderr, "cart: out of memory\n");
        return -1;
    }
    memcpy(c->prg, image + off, c->prg_size);
    if (c->chr_size) memcpy(c->chr, image + off + c->prg_size, c->chr_size);
    // PRG and CHR lie back to back in the image: one pass over both.
    rom_sha1(image + off, data_len, c->sha1);
    rom_hex(c->sha1, 20, c->sha1_hex);
    rom_md5(image + off, data_len, c->md5);
    rom_hex(c->md5, 16, c->md5_hex);
    c->crc32 = rom_crc32(image + off, data_len);
    if (c->mapper == 4 && c->submapper == 1) {
        c->battery = 1;
        c->mmc6 = 1;
    }
    if (identity_known_title(c->sha1_hex)) {
        // The arcade dumps run on the VS. board whatever their header says.
        force_arcade_board(c);
    } else if (c->vs && c->vs_ppu == -1) {
        c->vs_ppu = 0;
    }
    free(cart.prg);
    free(cart.chr);
    memcpy(&cart, c, sizeof cart);
    memset(c, 0, sizeof *c);
    return 0;
}

static int named_zip(const char* path) {
    size_t n = strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".zip") == 0;
}

static int load_file(const char* path, bool set_follows) {
    if (!path) path = "";
    load_error[0] = 0;
    FILE* f = nes_fopen(path, "rb");
    if (!f) {
        int err = errno;
        cause("%s", err == EISDIR ? "a folder, not a file" : err == EINVAL ? "not a plain file" : "cannot open the file");
        errno = err;
        if (errno == EISDIR) fprintf(stderr, "cart: cannot read %s\n", path);
        else if (errno == EINVAL) fprintf(stderr, "cart: %s is not a plain file\n", path);
        else fprintf(stderr, "cart: cannot open %s\n", path);
        return -1;
    }
    uint8_t* buf = nullptr;
    size_t size = 0;
    int got = read_whole(f, 22, max_file, &buf, &size);
    fclose(f);
    if (got != 0) {
        cause("%s", got == -2 ? "file too small" : got == -3 ? "file too large (above 64 MiB)" : got == -4 ? "out of memory"
                    : "cannot read the file");
        if (got == -2) fprintf(stderr, "cart: file too small\n");
        else if (got == -3) fprintf(stderr, "cart: file too large\n");
        else if (got == -4) fprintf(stderr, "cart: out of memory\n");
        else fprintf(stderr, "cart: cannot read %s\n", path);
        return -1;
    }
    // A file named as a zip that is none says so: its first bytes are no zip's, and taking
    // it for an image would only blame its size or its header.
    if (!romzip_is_zip(buf, size) && named_zip(path)) {
        free(buf);
        cause("not a zip file");
        fprintf(stderr, "cart: %s is not a zip file\n", path);
        return -1;
    }
    if (romzip_is_zip(buf, size)) {
        uint8_t* image = nullptr;
        size_t image_size = 0;
        int r = unzip_dump(path, buf, size, &image, &image_size);
        free(buf);
        if (r == ZIP_PICK_TOO_MUCH) {
            cause("asks for more unpacking than a dump needs");
            fprintf(stderr, "cart: %s asks for more unpacking than a dump needs (stopped after %u MiB)\n", path,
                    (unsigned)(ZIP_PICK_BUDGET >> 20));
            return -1;
        }
        if (r != 0) {
            cause("holds no .nes dump and no MAME VS. Quillrun set%s", r == -3 ? " this program can unpack" : "");
            if (!set_follows)
                fprintf(stderr, "cart: %s holds no .nes dump and no MAME VS. Quillrun set (quilrnar, quilrnara)%s\n",
                        path, r == -3 ? " this program can unpack (stored or deflated files only)" : "");
            return -1;
        }
        buf = image;
        size = image_size;
    }
    int rc = cart_load_image(path, buf, size);
    free(buf);
    return rc;
}

int cart_load(const char* path) { return load_file(path, false); }
int cart_load_before_set(const char* path) { return load_file(path, true); }

const char* cart_load_error() { return load_error; }

const char* cart_known_name() { return cart.prg ? identity_known_title(cart.sha1_hex) : nullptr; }
