// The loaded remake ROM, the editions the program knows, and the reads of the image.
// Owners: velmora_load.cpp writes `vm`; velmora_editions.cpp keeps the editions.
//
// Remake addresses are 24-bit ($BB:AAAA as $BBAAAA) as the editions without relocation
// have them; velmora_reloc moves them to the loaded edition. Pointers read out of the
// remake ROM are used as they are (vm_rom_byte).
#pragma once
#include <cstddef>
#include <cstdint>
#include "remake/velmora.h"

// Moves A with from <= A < to to A + delta; a row with to = 0 ends a table.
struct reloc_row {
    uint32_t from;
    uint32_t to;
    int32_t delta;
};

// One edition the program knows: SHA-1 of the image without copier header (40 lowercase
// hex digits), display name, relocation table or null. A null sha1_hex ends the table.
struct known_edition {
    const char* sha1_hex;
    const char* name;
    const reloc_row* moved;
};

struct remake_rom {
    uint8_t* rom;                // image without copier header; null when none is loaded
    uint64_t size;
    char path[1024];
    char name[96];
    char sha1_hex[41];
    char md5_hex[33];
    uint32_t crc32;
    const reloc_row* moved;      // not owned
};

// The loaded ROM, for reading (velmora_load and velmora_unload write it).
extern const remake_rom& vm;
// The combined cartridge's table: its copy of the ported game lies a few bytes later.
extern const reloc_row orvendel_moved[];

// Adds an edition (texts are copied). 0, or -1 when the table is full or the digest is not
// 40 lowercase hex digits.
int velmora_add_edition(const char* sha1_hex, const char* name, const reloc_row* moved);
// Back to the built-in rows only.
void velmora_restore_editions();
// The row whose sha1_hex equals this text, or null.
const known_edition* velmora_find_edition(const char* sha1_hex);

uint32_t velmora_reloc(uint32_t addr);
// The same through a given table (null: none).
uint32_t velmora_reloc_by(const reloc_row* moved, uint32_t addr);
// An image no digest names, judged by the remake's code: 1 when it holds it as the first
// edition lays it out, 4 as the combined cartridge does (its code a few bytes later), or 0
// with the reason in why (its size, or the first site that holds other code). The image is
// without copier header.
int velmora_code_layout(const uint8_t* image, size_t size, char* why, size_t why_size);
// The image byte at a remake address (relocated first); 0 past the image.
uint8_t velmora_byte(uint32_t addr);
// Byte index of a run whose relocated base is base (so runs continue into the next bank).
uint8_t velmora_run_byte(uint32_t base, uint32_t index);
// The image byte at an address already in the loaded edition's terms; 0 past the image.
uint8_t vm_rom_byte(uint32_t addr);
// File offset of a 24-bit address: (bank & $7F) x $8000 + (addr & $7FFF).
inline uint32_t vm_offset(uint32_t addr) { return ((addr >> 1) & 0x3F8000u) | (addr & 0x7FFFu); }

int velmora_unload();
// The zip picker's judge of a member (copier header skipped): 2 when a digest names it, 1
// when it holds the remake's code (velmora_code_layout), else 0; the first member it turns
// down is noted, when user points to a judge_note, for the refusal's message.
struct judge_note {
    int refused;
    char sha1_hex[41];
    char why[96];
};
int judge_snes_rom(const char* name, const uint8_t* data, size_t size, void* user);
const char* velmora_md5();
const char* velmora_path();

// 1 when the relocated address lies inside the image.
inline bool vm_in_image(uint32_t addr) { return vm.rom && vm_offset(velmora_reloc(addr)) < vm.size; }
