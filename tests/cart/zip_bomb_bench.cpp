// Developer benchmark: how long the loaders take over the worst zips this project knows,
// each within the loader's own size limit. Not part of the test run:
//   ninja zip_bomb_bench && tests/cart/zip_bomb_bench
#include "zip_bomb.h"
#include "core/cart.h"
#include "dumps/cart_load.h"
#include "dumps/gamefit.h"
#include "dumps/identity.h"
#include "remake/velmora.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string dir;

std::string put(const char* name, const zipbomb::bytes& z) {
    std::string p = dir + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    if (!f || fwrite(z.data(), 1, z.size(), f) != z.size()) {
        fprintf(stderr, "cannot write %s\n", p.c_str());
        exit(1);
    }
    fclose(f);
    return p;
}

void time_it(const char* what, size_t zip_size, const std::function<void()>& run) {
    double best = 1e9, worst = 0;
    for (int i = 0; i < 3; i++) {
        auto t0 = std::chrono::steady_clock::now();
        run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = s < best ? s : best;
        worst = s > worst ? s : worst;
    }
    printf("%-62s %6.1f MB  best %.3f s  worst %.3f s\n", what, zip_size / 1e6, best, worst);
}

zipbomb::bytes ines_head(uint8_t tag) {
    zipbomb::bytes h = {'N', 'E', 'S', 0x1A, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, tag};
    return h;
}

} // namespace

int main() {
    char tmpl[] = "/tmp/quill-zipbomb-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    fclose(stderr);  // the loaders' diagnostics

    // The game dump: files up to 64 MiB, members up to 1 MiB + 528.
    zipbomb::member image = zipbomb::make_member(ines_head(0), 0, 1u << 20);
    zipbomb::bytes wide = zipbomb::one_member_many_entries(image, 65535);
    std::string p1 = put("wide.zip", wide);
    time_it("dump: 65,535 entries of one 1 MiB image", wide.size(), [&] { cart_load(p1.c_str()); });

    // As many members as fit in the limit: one member's share of the archive, then the count.
    auto fill = [](uint64_t limit, uint32_t share, const std::function<zipbomb::member(uint32_t)>& make) {
        uint32_t n = (uint32_t)(limit / share);
        zipbomb::bytes z;
        while ((z = zipbomb::many_members(n, make)).size() > limit) n -= n / 50 + 1;
        return z;
    };
    auto image_of = [](uint32_t i) { return zipbomb::make_member(ines_head((uint8_t)i), 0, 1u << 20); };
    zipbomb::bytes many = fill(64u << 20, (uint32_t)zipbomb::many_members(1, image_of).size(), image_of);
    std::string p2 = put("many.zip", many);
    time_it("dump: distinct 1 MiB images filling 64 MiB", many.size(), [&] { cart_load(p2.c_str()); });

    // Records copying the chips' CRC-32, beside a parent set of the same kind.
    uint32_t crc[6];
    zipbomb::member fake = zipbomb::make_member({}, 0xEE, 8192);
    for (int j = 0; j < 6; j++) crc[j] = fake.crc + 1 + j;
    identity_set_chip_crc(0, crc);
    identity_set_chip_crc(1, crc);
    zipbomb::bytes copies;
    {
        zipbomb::bytes central;
        zipbomb::local_header(copies, fake, "f");
        for (uint32_t i = 0; i < 65535; i++) {
            zipbomb::member m = fake;
            m.crc = crc[i % 6];
            zipbomb::central_record(central, m, zipbomb::entry_name(i), 0);
        }
        zipbomb::end_record(copies, central, 65535);
    }
    put("quilrnar.zip", copies);
    std::string p3 = put("quilrnara.zip", copies);
    time_it("dump: 65,535 copied chip checksums, clone beside the parent", copies.size(),
            [&] { cart_load(p3.c_str()); });

    // A zip posing as a MAME set: 65,535 records of 8 KiB chips that all point at one slow
    // member (some 3.4 MB of empty deflate blocks before its data), for the set check that
    // the loader runs on a zip no chip row knows.
    {
        zipbomb::bit_writer w;
        for (int i = 0; i < 2700000; i++) {
            w.bits(0, 1);  // not final
            w.bits(1, 2);  // fixed codes
            w.code(0, 7);  // end of block
        }
        w.bits(1, 1);
        w.bits(1, 2);
        for (int i = 0; i < 8192; i++) w.code(0x30, 8);  // 8 KiB of zero bytes
        w.code(0, 7);
        zipbomb::bytes plain(8192, 0);
        zipbomb::member slow = {w.finish(), romzip_crc32(plain.data(), plain.size()), 8192};
        zipbomb::bytes z, central;
        zipbomb::local_header(z, slow, "slow");
        for (uint32_t i = 0; i < 65535; i++) zipbomb::central_record(central, slow, zipbomb::entry_name(i), 0);
        zipbomb::end_record(z, central, 65535);
        std::string p = put("posing.zip", z);
        std::vector<uint8_t> img;
        char ask[400];
        time_it("set check: 65,535 chip records of one slow member", z.size(),
                [&] { gamefit_mame_set_file(p.c_str(), img, ask, sizeof ask); });
        time_it("dump: the same zip through the loader", z.size(), [&] { cart_load(p.c_str()); });
    }

    // The remake ROM: files up to 4 MiB + 512, members of 1 to 4 MiB + 512.
    zipbomb::member rom = zipbomb::make_member({1}, 0, 0x400000 - 1);
    zipbomb::bytes wide_rom = zipbomb::one_member_many_entries(rom, 1000);
    std::string p4 = put("wide.sfc.zip", wide_rom);
    char msg[200];
    time_it("remake: 1,000 entries of one 4 MiB ROM", wide_rom.size(), [&] { velmora_load(p4.c_str(), msg, sizeof msg); });
    auto rom_of = [](uint32_t i) { return zipbomb::make_member({(uint8_t)i, (uint8_t)(i >> 8)}, 0, 0x400000 - 2); };
    zipbomb::bytes many_rom = fill(0x400200, (uint32_t)zipbomb::many_members(1, rom_of).size(), rom_of);
    std::string p5 = put("many.sfc.zip", many_rom);
    time_it("remake: distinct 4 MiB ROMs filling 4 MiB", many_rom.size(),
            [&] { velmora_load(p5.c_str(), msg, sizeof msg); });

    std::string rm = "rm -rf '" + dir + "'";
    return system(rm.c_str()) == 0 ? 0 : 1;
}
