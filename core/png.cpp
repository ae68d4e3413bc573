// PNG writer: signature, IHDR, one IDAT of stored DEFLATE blocks, IEND.
#include "core/png.h"
#include "core/cart.h"
#include "core/digest.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

static bool write_chunk(FILE* f, const char* type, const uint8_t* data, size_t n) {
    uint8_t head[8];
    put32(head, (uint32_t)n);
    memcpy(head + 4, type, 4);
    uint32_t c = rom_crc32_update(0, head + 4, 4);
    if (n) c = rom_crc32_update(c, data, n);
    uint8_t tail[4];
    put32(tail, c);
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) &&
           fwrite(tail, 1, 4, f) == 4;
}

int png_write_rgb(const char* path, int width, int height, const uint8_t* rgb) {
    if (width < 1 || height < 1 || !rgb) return -1;
    size_t row = (size_t)width * 3 + 1;
    size_t raw_n = row * (size_t)height;
    size_t blocks = (raw_n + 65534) / 65535;
    size_t z_n = 2 + raw_n + 5 * blocks + 4;
    // Both buffers before the file: a shortage leaves nothing behind.
    uint8_t* raw = (uint8_t*)malloc(raw_n);
    uint8_t* z = (uint8_t*)malloc(z_n);
    if (!raw || !z) {
        free(raw);
        free(z);
        fprintf(stderr, "png: out of memory for a %dx%d picture\n", width, height);
        return -1;
    }
    for (int y = 0; y < height; y++) {
        raw[row * y] = 0;
        memcpy(raw + row * y + 1, rgb + (size_t)y * width * 3, (size_t)width * 3);
    }
    uint32_t s1 = 1, s2 = 0;
    for (size_t i = 0; i < raw_n; i++) {
        s1 = (s1 + raw[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    uint8_t* o = z;
    *o++ = 0x78;
    *o++ = 0x01;
    for (size_t pos = 0; pos < raw_n; pos += 65535) {
        size_t n = raw_n - pos < 65535 ? raw_n - pos : 65535;
        *o++ = pos + n == raw_n ? 1 : 0;
        *o++ = (uint8_t)n;
        *o++ = (uint8_t)(n >> 8);
        *o++ = (uint8_t)~n;
        *o++ = (uint8_t)(~n >> 8);
        memcpy(o, raw + pos, n);
        o += n;
    }
    put32(o, s2 << 16 | s1);
    free(raw);

    uint8_t ihdr[13];
    put32(ihdr, (uint32_t)width);
    put32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // truecolour
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = 0;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

    FILE* f = nes_fopen(path, "wb");
    if (!f) {
        free(z);
        return -1;
    }
    // Only a regular file of our own making is removed after a failure, never a device.
    struct stat st;
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    bool ok = fwrite(sig, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr, 13) &&
              write_chunk(f, "IDAT", z, z_n) && write_chunk(f, "IEND", nullptr, 0);
    free(z);
    // A full disk shows at the flush in fclose as often as in fwrite.
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        fprintf(stderr, "png: could not write %s\n", path);
        if (regular) remove(path);
        return -1;
    }
    return 0;
}
