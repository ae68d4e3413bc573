// The editions of the remake ROM the program recognises, by the SHA-1 of the image.
// Data, not code: the rows come from a file the build may be given, and tests add their own;
// then the player's own ROMs that were recognised before (the record store). An image no
// digest names is judged by the remake's code at the sites the presentation reads.
//
// Filling the table: write ${CMAKE_BINARY_DIR}/velmora_editions.inc with lines
//     VELMORA_EDITION(<row 1-4>, "<40 lowercase hex digits>", "<display name>")
// row 1 the first cartridge edition ("Velmora (USA)"), 2 its re-release on a later
// console, 3 the subscription service's USA/Europe edition, 4 the combined cartridge
// ("Velmora + Orvendel (USA)", which gets the relocation table orvendel_moved), then
// re-run the configure step.
#include "remake/velmora_rom.h"
#include "remake/velmora_cells.h"
#include "remake/velmora_tables.h"
#include "core/digest.h"
#include "dumps/recstore.h"
#include <cstdio>
#include <cstring>

const reloc_row orvendel_moved[] = {
    {0x038916, 0x038986, 2},
    {0x038986, 0x039D4B, 13},
    {0x03BA94, 0x03C398, 8},
    {0x05DCB9, 0x05EFAF, 81},
    {0, 0, 0},
};

namespace {

enum { VELMORA_MAX_EDITIONS = 8 };
// Built-in rows (from the build's editions file, none by default), then added ones.
known_edition known[VELMORA_MAX_EDITIONS + 1];

struct builtin_edition { int row; const char* sha1_hex; const char* name; };

#ifdef VELMORA_EDITIONS_INC
#if __has_include(VELMORA_EDITIONS_INC)
#define VELMORA_HAVE_EDITIONS_INC 1
#endif
#endif

#ifdef VELMORA_HAVE_EDITIONS_INC
#define VELMORA_EDITION(row, sha, name) {row, sha, name},
const builtin_edition builtin[] = {
#include VELMORA_EDITIONS_INC
    {0, nullptr, nullptr}};
#undef VELMORA_EDITION
#else
const builtin_edition builtin[] = {{0, nullptr, nullptr}};
#endif

char sha_text[VELMORA_MAX_EDITIONS][41];
char name_text[VELMORA_MAX_EDITIONS][96];
int count;
bool ready;

void load_builtin() {
    ready = true;
    count = 0;
    memset(known, 0, sizeof known);
    for (const builtin_edition* b = builtin; b->sha1_hex; b++)
        velmora_add_edition(b->sha1_hex, b->name, b->row == 4 ? orvendel_moved : nullptr);
}

} // namespace

int velmora_add_edition(const char* sha1_hex, const char* name, const reloc_row* moved) {
    if (!ready) load_builtin();
    if (count >= VELMORA_MAX_EDITIONS || !rom_is_sha1_hex(sha1_hex)) return -1;
    int n = count++;
    memcpy(sha_text[n], sha1_hex, 41);
    snprintf(name_text[n], sizeof name_text[n], "%s", name ? name : "");
    known[n] = {sha_text[n], name_text[n], moved};
    known[n + 1] = {nullptr, nullptr, nullptr};
    return 0;
}

void velmora_restore_editions() { load_builtin(); }

const known_edition* velmora_find_edition(const char* sha1_hex) {
    if (!ready) load_builtin();
    if (!sha1_hex) return nullptr;
    for (const known_edition* e = known; e->sha1_hex; e++)
        if (strcmp(e->sha1_hex, sha1_hex) == 0) return e;
    // An image recognised by its start-up before, recorded with its row.
    const recstore_record* r = recstore_find(RECSTORE_REMAKE, sha1_hex);
    if (!r) return nullptr;
    static char rec_sha[41], rec_name[96];
    static known_edition recorded;
    memcpy(rec_sha, r->sha1_hex, sizeof rec_sha);
    snprintf(rec_name, sizeof rec_name, "%s", r->title);
    recorded = {rec_sha, rec_name, r->edition == 4 ? orvendel_moved : nullptr};
    return &recorded;
}

namespace {

// The image byte at an address of the layout (already relocated); 0 past the image.
uint8_t image_byte(const uint8_t* image, size_t size, uint32_t addr) {
    uint32_t off = vm_offset(addr & 0xFFFFFF);
    return off < size ? image[off] : 0;
}

// The address of the first fix-up site that does not hold its opcode in this layout, or 0.
uint32_t fixup_missing(const uint8_t* image, size_t size, const reloc_row* moved) {
    for (const code_site& c : metatile_fixups)
        if (image_byte(image, size, velmora_reloc_by(moved, c.addr)) != c.opcode) return c.addr;
    return 0;
}

} // namespace

int velmora_code_layout(const uint8_t* image, size_t size, char* why, size_t why_size) {
    // Cartridge images are whole 32 KiB banks; the editions hold 1 to 4 MiB.
    if (size % 0x8000 != 0 || size < 0x100000 || size > 0x400000) {
        snprintf(why, why_size, "%zu bytes, not whole 32 KiB banks of 1 to 4 MiB", size);
        return 0;
    }
    // The three metatile fix-ups lie inside the code the combined cartridge moves, so they
    // tell its layout from the first edition's.
    uint32_t missing = fixup_missing(image, size, nullptr);
    const reloc_row* moved = nullptr;
    if (missing && !fixup_missing(image, size, orvendel_moved)) moved = orvendel_moved;
    else if (missing) {
        snprintf(why, why_size, "no remake code at $%02X:%04X", (unsigned)(missing >> 16), (unsigned)(missing & 0xFFFF));
        return 0;
    }
    // The 27 decoration operands follow their LDA # or CMP #, and the solidity bounds are
    // read by a CMP absolute,Y.
    uint32_t at = 0;
    for (const deco_site& d : deco_at)
        if (image_byte(image, size, velmora_reloc_by(moved, d.addr) - 1) != d.opcode) {
            at = d.addr - 1;
            break;
        }
    if (!at && image_byte(image, size, velmora_reloc_by(moved, remake_code::solid_bounds_cmp)) != 0xD9)
        at = remake_code::solid_bounds_cmp;
    if (at) {
        snprintf(why, why_size, "no remake code at $%02X:%04X", (unsigned)(at >> 16), (unsigned)(at & 0xFFFF));
        return 0;
    }
    return moved ? 4 : 1;
}
