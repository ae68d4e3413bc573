// The machine snapshot: a fixed 24,096-byte little-endian image of everything
// that decides how the machine goes on (save states, rewind, run-ahead).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t nes_state_bytes = 24096;

// Block offsets within the image.
enum : uint32_t {
    STATE_TAG = 0,               // "1TRQ" as stored ("QRT1" read big-endian)
    STATE_VERSION = 4,           // 2
    STATE_CPU = 8,               // 48
    STATE_RAM = 56,              // 2048
    STATE_PPU = 2104,            // 5224
    STATE_APU = 7328,            // 208
    STATE_MAPPER = 7536,         // 168
    STATE_WRAM = 7704,           // 8192
    STATE_CHR_RAM = 15896,       // 8192
    STATE_PAD = 24088,           // 2
    STATE_SHIFT = 24090,         // 2
    STATE_STROBE = 24092,
    STATE_VS_COIN = 24093,
};
inline constexpr uint32_t nes_state_tag = 0x51525431;   // 'Q' 'R' 'T' '1'
inline constexpr uint32_t nes_state_version = 2;

size_t nes_state_size();
// 0, or -1 when size is below nes_state_bytes (nothing written).
int nes_state_save(void* buffer, size_t size);
// 0, or -1 with the machine untouched when the image is short, foreign, of
// another version, or holds a value the machine cannot run from.
int nes_state_load(const void* buffer, size_t size);
// Why the last load was refused (a short phrase), or null after a success.
const char* nes_state_error();
