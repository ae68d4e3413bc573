/*
 * Keeps two tables in memory, titles by digest and chip rows by set, and answers from them by
 * linear scans in which the first match wins. The lookups and the calls that add or remove single
 * rows first load the built-in rows if nothing has yet, so they work in any order, even during
 * static construction. Clearing counts as loading: the tables then stay empty until rows are added
 * or the built-in ones are loaded again.
 */
#include "dumps/identity.h"
#include "core/digest.h"
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// The end marks alone make valid empty tables, so load_builtin can walk them without a null check.
const known_rom no_roms[] = {{nullptr, nullptr}};
const identity_chip_row no_chip_rows[] = {{-1, {}}};
const known_rom* builtin_roms = no_roms;
const identity_chip_row* builtin_chip_rows = no_chip_rows;

struct rom_row {
    char sha1_hex[41];
    char title[96];
};
// A deque keeps each row where it is while rows are added, so a title handed out stays
// valid (a row put again changes it in place). Made on first use: the game's unit installs
// its rows from a constructor of its own, maybe before this file's.
std::deque<rom_row>& rom_rows() {
    static std::deque<rom_row> rows;
    return rows;
}
std::vector<identity_chip_row>& chip_rows() {
    static std::vector<identity_chip_row> rows;
    return rows;
}
bool ready;

void load_builtin() {
    // Set before any row is added: the add functions call ensure_ready, which would otherwise come
    // back here without end.
    ready = true;
    identity_clear();
    for (const known_rom* r = builtin_roms; r->sha1_hex; r++) identity_add_known_rom(r->sha1_hex, r->title);
    for (const identity_chip_row* c = builtin_chip_rows; c->row >= 0; c++) identity_add_chip_crc(c->row, c->crc);
}

void ensure_ready() {
    if (!ready) load_builtin();
}

} // namespace

const char* identity_known_title(const char* sha1_hex) {
    ensure_ready();
    if (!sha1_hex) return nullptr;
    for (const rom_row& r : rom_rows())
        if (strcmp(r.sha1_hex, sha1_hex) == 0) return r.title;
    return nullptr;
}

int identity_add_known_rom(const char* sha1_hex, const char* title) {
    ensure_ready();
    if (!rom_is_sha1_hex(sha1_hex)) return -1;
    rom_row r;
    memcpy(r.sha1_hex, sha1_hex, sizeof r.sha1_hex);
    snprintf(r.title, sizeof r.title, "%s", title ? title : "");
    // No search for the digest is made here, so of two rows with one digest the earlier gives the
    // title; identity_put_known_rom is the call that replaces.
    rom_rows().push_back(r);
    return 0;
}

int identity_put_known_rom(const char* sha1_hex, const char* title) {
    ensure_ready();
    for (rom_row& r : rom_rows())
        if (sha1_hex && strcmp(r.sha1_hex, sha1_hex) == 0) {
            snprintf(r.title, sizeof r.title, "%s", title ? title : "");
            return 0;
        }
    return identity_add_known_rom(sha1_hex, title);
}

int identity_set_chip_crc(int row, const uint32_t crcs[6]) {
    ensure_ready();
    if (row < 0 || row > 1 || !crcs) return -1;
    std::erase_if(chip_rows(), [&](const identity_chip_row& c) { return c.row == row; });
    return identity_add_chip_crc(row, crcs);
}

int identity_add_chip_crc(int row, const uint32_t crcs[6]) {
    ensure_ready();
    if (row < 0 || row > 1 || !crcs) return -1;
    for (const identity_chip_row& c : chip_rows())
        if (c.row == row && memcmp(c.crc, crcs, sizeof c.crc) == 0) return 0;
    identity_chip_row c{row, {}};
    memcpy(c.crc, crcs, sizeof c.crc);
    chip_rows().push_back(c);
    return 0;
}

void identity_remove_chip_crc(int row, const uint32_t crcs[6]) {
    ensure_ready();
    if (!crcs) return;
    std::erase_if(chip_rows(), [&](const identity_chip_row& c) { return c.row == row && memcmp(c.crc, crcs, sizeof c.crc) == 0; });
}

// The pointer leads into a vector, so it holds only until chip rows are next added or removed.
const uint32_t* identity_chip_crc(int row) {
    ensure_ready();
    for (const identity_chip_row& c : chip_rows())
        if (c.row == row) return c.crc;
    return nullptr;
}

int identity_chip_row_count() {
    ensure_ready();
    return (int)chip_rows().size();
}

const uint32_t* identity_chip_row_at(int i, int* set_row) {
    ensure_ready();
    if (i < 0 || i >= (int)chip_rows().size()) return nullptr;
    if (set_row) *set_row = chip_rows()[(size_t)i].row;
    return chip_rows()[(size_t)i].crc;
}

void identity_clear() {
    ready = true;
    rom_rows().clear();
    chip_rows().clear();
}

void identity_restore() { load_builtin(); }

void identity_set_builtin(const known_rom* roms_in, const identity_chip_row* chips_in) {
    // Only the pointers are kept, and identity_restore reads the tables again, so they must live
    // as long as the program may call it.
    builtin_roms = roms_in ? roms_in : no_roms;
    builtin_chip_rows = chips_in ? chips_in : no_chip_rows;
    load_builtin();
}
