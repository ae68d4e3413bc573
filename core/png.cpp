// PNG writer: signature, IHDR, one IDAT of stored DEFLATE blocks, IEND.
#include "core/png.h"
#include "core/digest.h"
#include "platform/files.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// One chunk at o: length, type, data, CRC of type and data. Returns the end.
static uint8_t* put_chunk(uint8_t* o, const char* type, const uint8_t* data, size_t n) {
    put32(o, (uint32_t)n);
    memcpy(o + 4, type, 4);
    if (n && data != o + 8) memmove(o + 8, data, n);
    uint32_t c = rom_crc32_update(0, o + 4, 4 + n);
    put32(o + 8 + n, c);
    return o + 12 + n;
}

int png_write_rgb(const char* path, int width, int height, const uint8_t* rgb) {
    if (width < 1 || height < 1 || !rgb) return -1;
    size_t row = (size_t)width * 3 + 1;
    size_t raw_n = row * (size_t)height;
    size_t blocks = (raw_n + 65534) / 65535;
    size_t z_n = 2 + raw_n + 5 * blocks + 4;
    size_t file_n = 8 + (12 + 13) + (12 + z_n) + 12;
    // The whole file is made in memory and handed to the writer of the player's files:
    // a shortage or a failed write leaves no file behind.
    uint8_t* file = (uint8_t*)malloc(file_n);
    if (!file) {
        fprintf(stderr, "png: out of memory for a %dx%d picture\n", width, height);
        return -1;
    }
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    memcpy(file, sig, 8);
    uint8_t ihdr[13];
    put32(ihdr, (uint32_t)width);
    put32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // truecolour
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = 0;
    uint8_t* o = put_chunk(file + 8, "IHDR", ihdr, 13);

    // The zlib stream straight into the IDAT chunk: stored blocks of the filtered rows.
    uint8_t* idat = o;
    uint8_t* z = idat + 8;
    *z++ = 0x78;
    *z++ = 0x01;
    uint32_t s1 = 1, s2 = 0;
    size_t pos = 0;
    int y = 0;
    size_t in_row = 0;  // bytes of row y already emitted
    while (pos < raw_n) {
        size_t n = raw_n - pos < 65535 ? raw_n - pos : 65535;
        *z++ = pos + n == raw_n ? 1 : 0;
        *z++ = (uint8_t)n;
        *z++ = (uint8_t)(n >> 8);
        *z++ = (uint8_t)~n;
        *z++ = (uint8_t)(~n >> 8);
        for (size_t k = 0; k < n; k++) {
            uint8_t b = in_row == 0 ? 0 : rgb[(size_t)y * width * 3 + in_row - 1];  // filter type 0
            if (++in_row == row) {
                in_row = 0;
                y++;
            }
            *z++ = b;
            s1 = (s1 + b) % 65521;
            s2 = (s2 + s1) % 65521;
        }
        pos += n;
    }
    put32(z, s2 << 16 | s1);
    o = put_chunk(idat, "IDAT", idat + 8, z_n);
    o = put_chunk(o, "IEND", nullptr, 0);

    int rc = plat_write_file_atomic(path, file, (size_t)(o - file));
    free(file);
    if (rc != 0) fprintf(stderr, "png: could not write %s\n", path);
    return rc;
}
