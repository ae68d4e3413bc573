/*
 * Keeps two small tables, known dumps and chip CRC rows, in static storage. Nearly every entry
 * point first calls ensure_ready, so the built-in rows load on first use, even when another unit's
 * static initialiser calls in before main. Loading goes through the same public adders that
 * outside callers use, so built-in rows pass the same checks and limits.
 */
#include "core/identity.h"
#include "core/digest.h"
#include <cstdio>
#include <cstring>

known_rom known_roms[IDENTITY_MAX_KNOWN + 1];

namespace {

const known_rom no_roms[] = {{nullptr, nullptr}};
const identity_chip_row no_chip_rows[] = {{-1, {}}};
const known_rom* builtin_roms = no_roms;
const identity_chip_row* builtin_chip_rows = no_chip_rows;

char sha_text[IDENTITY_MAX_KNOWN][41];
char title_text[IDENTITY_MAX_KNOWN][64];
int known_count;
uint32_t chip_crc[2][6];
bool chip_known[2];
bool ready;

void load_builtin() {
    // Set before any row is added: the adders call ensure_ready, which would otherwise come back
    // here and recurse without end.
    ready = true;
    identity_clear();
    for (const known_rom* r = builtin_roms; r->sha1_hex; r++) identity_add_known_rom(r->sha1_hex, r->title);
    for (const identity_chip_row* c = builtin_chip_rows; c->row >= 0; c++) identity_set_chip_crc(c->row, c->crc);
}

void ensure_ready() {
    if (!ready) load_builtin();
}

} // namespace

const char* identity_known_title(const char* sha1_hex) {
    ensure_ready();
    if (!sha1_hex) return nullptr;
    for (const known_rom* r = known_roms; r->sha1_hex; r++)
        if (strcmp(r->sha1_hex, sha1_hex) == 0) return r->title;
    return nullptr;
}

int identity_add_known_rom(const char* sha1_hex, const char* title) {
    ensure_ready();
    if (known_count >= IDENTITY_MAX_KNOWN || !rom_is_sha1_hex(sha1_hex)) return -1;
    int n = known_count++;
    memcpy(sha_text[n], sha1_hex, 41);
    snprintf(title_text[n], sizeof title_text[n], "%s", title ? title : "");
    known_roms[n] = {sha_text[n], title_text[n]};
    // The end row moves along with the count; the array's one extra element holds it when all 16
    // rows are used.
    known_roms[n + 1] = {nullptr, nullptr};
    return 0;
}

int identity_put_known_rom(const char* sha1_hex, const char* title) {
    ensure_ready();
    for (int i = 0; i < known_count; i++)
        if (sha1_hex && strcmp(sha_text[i], sha1_hex) == 0) {
            snprintf(title_text[i], sizeof title_text[i], "%s", title ? title : "");
            return 0;
        }
    return identity_add_known_rom(sha1_hex, title);
}

int identity_set_chip_crc(int row, const uint32_t crcs[6]) {
    ensure_ready();
    if (row < 0 || row > 1 || !crcs) return -1;
    memcpy(chip_crc[row], crcs, sizeof chip_crc[row]);
    chip_known[row] = true;
    return 0;
}

const uint32_t* identity_chip_crc(int row) {
    ensure_ready();
    if (row < 0 || row > 1 || !chip_known[row]) return nullptr;
    return chip_crc[row];
}

void identity_clear() {
    // A clear before first use must count as loaded, or the next call would bring the built-in
    // rows back.
    ready = true;
    known_count = 0;
    memset(known_roms, 0, sizeof known_roms);
    memset(chip_crc, 0, sizeof chip_crc);
    chip_known[0] = chip_known[1] = false;
}

void identity_restore() { load_builtin(); }

// Only the pointers are kept, so both tables must outlive every later identity_restore.
void identity_set_builtin(const known_rom* roms, const identity_chip_row* chips) {
    builtin_roms = roms ? roms : no_roms;
    builtin_chip_rows = chips ? chips : no_chip_rows;
    load_builtin();
}

namespace {
// Rows in place before main for code that reads known_roms directly.
struct identity_boot { identity_boot() { ensure_ready(); } } boot;
} // namespace
