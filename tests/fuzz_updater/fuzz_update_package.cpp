// The release package reader: the program and its README taken from any zip.
#include "dumps/romzip.h"
#include "tests/fuzz/fuzz_reach.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "updater/updater_test.h"
#include <cstdlib>
#include <cstring>
#include <string>

// Asks the package reader for two members by name in arbitrary bytes, and aborts if a missing
// member comes with a size. The seeds are small stored zips built in memory, with integers written
// low byte first. An input counts as reaching the goal only when the program itself comes out, not
// the README alone.
static void put16(std::string& s, unsigned v) {
    s += (char)(v & 0xFF);
    s += (char)(v >> 8);
}
static void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A stored zip of the named members.
static std::string zip_of(const char* const* names, const std::string* data, int n) {
    // z takes local headers and data while dir gathers the matching directory records, which need
    // each header's offset. In package.zip the second offset is 269: a 30-byte header, a 19-byte
    // name and 220 bytes of data.
    std::string z, dir;
    for (int i = 0; i < n; i++) {
        uint32_t off = (uint32_t)z.size(), crc = romzip_crc32((const uint8_t*)data[i].data(), data[i].size());
        uint32_t len = (uint32_t)data[i].size(), name_len = (uint32_t)strlen(names[i]);
        put32(z, 0x04034B50); put16(z, 20); put16(z, 0); put16(z, 0); put32(z, 0);
        put32(z, crc); put32(z, len); put32(z, len); put16(z, name_len); put16(z, 0);
        z += names[i];
        z += data[i];
        put32(dir, 0x02014B50); put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, 0); put32(dir, 0);
        put32(dir, crc); put32(dir, len); put32(dir, len); put16(dir, name_len);
        put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0); put32(dir, 0); put32(dir, off);
        dir += names[i];
    }
    uint32_t at = (uint32_t)z.size();
    z += dir;
    put32(z, 0x06054B50); put16(z, 0); put16(z, 0); put16(z, n); put16(z, n);
    put32(z, (uint32_t)dir.size()); put32(z, at); put16(z, 0);
    return z;
}

static void write_seeds() {
    // Explicit lengths keep the zero bytes, and the split after \x7f stops the E from being read
    // as another hex digit.
    std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0') + std::string("\x02\x00\x3e\x00", 4) +
                      std::string(200, 'p');
    const char* names[] = {"quillport/quillport", "quillport/README.txt"};
    const std::string data[] = {elf, "Read me.\n"};
    fuzz_seed("package.zip", zip_of(names, data, 2));
    fuzz_seed("readme-only.zip", zip_of(names + 1, data + 1, 1));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz_seeds_dir()) {
        write_seeds();
        exit(0);
    }
    fuzz_reach_init("fuzz_update_package", "the program's CRC-32 check");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool reached = false;
    for (const char* name : {"quillport/quillport", "quillport/README.txt"}) {
        size_t n = 0;
        uint8_t* member = updater_test_zip_entry(data, size, name, &n);
        if (member) {
            // The volatile read forces a real access to the last byte, so a size larger than the
            // buffer can show up under a memory checker.
            volatile uint8_t last = n ? member[n - 1] : 0;
            (void)last;
            free(member);
            // Index 10 is the first character after "quillport/": q for the program, R for the
            // README.
            if (name[10] == 'q') reached = true;
        } else if (n != 0) {
            abort();
        }
    }
    fuzz_reach(reached);
    return 0;
}
