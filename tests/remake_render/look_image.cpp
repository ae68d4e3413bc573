// Writes the synthetic remake image with the picture tests' additions written in: the
// records of each patch (a 24-bit address, a 16-bit length and the bytes, ended by a zero
// address) placed where the image holds each address, the patches in order.
//     look_image IMAGE OUT PATCH...
#include "remake/velmora_rom.h"
#include <cstdio>
#include <vector>

namespace {

bool read_file(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

// The records of patch p into img; false, saying why, when they do not fit.
bool apply(const std::vector<uint8_t>& p, std::vector<uint8_t>* img) {
    size_t i = 0;
    for (;;) {
        if (i + 3 > p.size()) {
            fprintf(stderr, "look_image: a patch has no end record\n");
            return false;
        }
        uint32_t addr = p[i] | p[i + 1] << 8 | p[i + 2] << 16;
        if (!addr) return true;
        if (i + 5 > p.size()) {
            fprintf(stderr, "look_image: a record at %zu is cut short\n", i);
            return false;
        }
        uint32_t len = p[i + 3] | p[i + 4] << 8;
        i += 5;
        if (i + len > p.size()) {
            fprintf(stderr, "look_image: the record for $%06X runs past the patch's end\n", addr);
            return false;
        }
        for (uint32_t k = 0; k < len; k++) {
            uint32_t off = vm_offset(addr + k);
            if (off >= img->size()) {
                fprintf(stderr, "look_image: $%06X lies past the image\n", addr + k);
                return false;
            }
            (*img)[off] = p[i + k];
        }
        i += len;
    }
}

int main(int argc, char** argv) {
    std::vector<uint8_t> img;
    if (argc < 4 || !read_file(argv[1], &img)) {
        fprintf(stderr, "look_image: usage: look_image IMAGE OUT PATCH... (the image readable)\n");
        return 1;
    }
    for (int a = 3; a < argc; a++) {
        std::vector<uint8_t> p;
        if (!read_file(argv[a], &p)) {
            fprintf(stderr, "look_image: cannot read %s\n", argv[a]);
            return 1;
        }
        if (!apply(p, &img)) return 1;
    }
    FILE* f = fopen(argv[2], "wb");
    if (!f || fwrite(img.data(), 1, img.size(), f) != img.size() || fclose(f) != 0) {
        fprintf(stderr, "look_image: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
