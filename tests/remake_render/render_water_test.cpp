// The resync's water and area-code branches and the placement fix, on the synthetic images:
// the stand-in's area of kind 0, index 9 is the remake's area code 1, whose set-up reports
// the water class and whose area-code routine answers another code (2). The image's frame
// routine writes VRAM word $1000 := $B000 + the area code and word $7000 + code := $C000 +
// code, so what each set-up left shows in the sandbox's video memory.
#include "render_world.h"
#include "remake/velmora_tables.h"

namespace gr = game_ram;

using namespace render_world;

namespace {

TEST_F(RemakeFrame, WaterAreaAndAnotherAreaCode) {
    std::vector<uint8_t> saved(cart.prg + cart.prg_size - 16, cart.prg + cart.prg_size);
    const uint8_t water_area[5] = {0, 0, 9, 0, 0};  // world 0, kind 0, index 9, page 0, no flags
    memcpy(cart.prg + cart.prg_size - 16, water_area, 5);
    // Characters of BG1 and BG2 at word 0: the water tiles come from byte $2000 and go to
    // byte $6000.
    uint8_t saved_nba = sb_base->snesppu.bg12nba;
    sb_base->snesppu.bg12nba = 0;
    velmora_attach();
    nes_power();
    track_on();
    for (int i = 0; i < 400 && ram[gr::parse_page] * 16 + (ram[gr::parse_column] & 15) < 24; i++) nes_run_frame();
    level_lines();
    track_area.dirty = 1;
    frame_buf f(256, 240);
    ASSERT_EQ(velmora_render(f.px.data(), 256, 0, 0, 256, 240), 1);
    ASSERT_EQ(track_area.ready, 1);
    EXPECT_EQ(track_area.water, 1);
    const snesppu_state* p = &sb->snesppu;
    // The water tiles from the set-up of code 0, put at word $3000; the area's own frame at $1000.
    EXPECT_EQ(vram_get(p, 0x3000), 0xB000);
    EXPECT_EQ(vram_get(p, 0x1000), 0xB001);
    // Code 2's pictures kept across the sandbox's reset, code 0's gone with it.
    EXPECT_EQ(vram_get(p, 0x7002), 0xC002);
    EXPECT_EQ(vram_get(p, 0x7001), 0xC001);
    EXPECT_EQ(vram_get(p, 0x7000), 0x0000);
    // Water areas move the tiles $100-$17F of their metatiles by $200.
    uint16_t dry[4], wet[4];
    metatile_words(1, 0, dry);
    metatile_words(1, 1, wet);
    for (int i = 0; i < 4; i++) {
        int t = dry[i] & 0x3FF;
        EXPECT_EQ(wet[i], (t >= 0x100 && t < 0x180) ? dry[i] + 0x200 : dry[i]) << i;
    }
    // The placement fix: the list's three-byte object at column 5 ($5F) moved two columns left.
    const uint8_t* list = sb->wram + 0x1E000;
    std::string bytes;
    for (int i = 0; i < 16; i++) bytes += std::to_string(list[i]) + " ";
    int found = -1;
    for (int i = 2; i < 16 && list[i] != 0xFD; i++)
        if ((list[i] & 15) == 15) found = list[i];
    EXPECT_EQ(found, 0x3F) << bytes;
    memcpy(cart.prg + cart.prg_size - 16, saved.data(), saved.size());
    sb_base->snesppu.bg12nba = saved_nba;
    track_off();
}

} // namespace
