// Colour tables: the PPU's 6-bit colour indices under each emphasis block to $RRGGBB.
#pragma once
#include <cstdint>

// Entry e * 64 + c: colour index c under emphasis e (ppu_emphasis of the line's mask).
inline constexpr int palette_entries = 512;

// Composite colours of a home console, from a model of the NTSC signal.
void nes_palette_build(uint32_t* table);
// The fixed RGB palette of VS. PPU type vs_ppu (2-5: the 2C04 variants, else the 2C03).
void nes_palette_build_rgb(uint32_t* table, int vs_ppu);
// Composite colours for a game made for VS. PPU type vs_ppu.
void nes_palette_build_vs_composite(uint32_t* table, int vs_ppu);
