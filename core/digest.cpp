// The digests work block by block on the caller's buffer and pad only the last one or
// two blocks in a local buffer, so they need no allocation and cannot fail.
#include "core/digest.h"
#include <cmath>
#include <cstring>

// Computes digests and checksums of byte buffers and turns digests into text. SHA-1 and MD5 share
// md_feed, which cuts and pads the message and hands each 64-byte block to a lambda that folds it
// into the running state h; the state is written out once the last block is in. CRC-32 and FNV-1a
// take a byte at a time and can go on from an earlier result. The rotate serves both block digests
// and needs n from 1 to 31, since a shift by 32 is undefined.
static uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Feeds the message in 64-byte blocks, then the padding: 0x80, zeros, and the bit
// length as eight bytes (big-endian for SHA-1, little-endian for MD5).
template <typename Block>
static void md_feed(const uint8_t* data, uint64_t len, bool big_endian_len, Block block) {
    uint64_t full = len / 64;
    for (uint64_t i = 0; i < full; i++) block(data + i * 64);
    uint8_t tail[128] = {};
    size_t rest = (size_t)(len % 64);
    // An empty message may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (rest) memcpy(tail, data + full * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the eight length bytes must fit behind the rest: 55 + 1 + 8 fills one
    // block exactly, while 56 needs a second.
    size_t tail_len = rest < 56 ? 64 : 128;
    uint64_t bits = len * 8;
    for (int k = 0; k < 8; k++) {
        uint8_t b = (uint8_t)(bits >> (8 * k));
        // For a 3-byte message bits is 24, which lands in tail[63] for SHA-1 and in tail[56] for
        // MD5.
        if (big_endian_len) tail[tail_len - 1 - k] = b;
        else tail[tail_len - 8 + k] = b;
    }
    block(tail);
    if (tail_len == 128) block(tail + 64);
}

void rom_sha1(const uint8_t* data, uint64_t len, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    md_feed(data, len, true, [&h](const uint8_t* p) {
        uint32_t w[80];
        for (int t = 0; t < 16; t++)
            w[t] = (uint32_t)p[4 * t] << 24 | (uint32_t)p[4 * t + 1] << 16 | (uint32_t)p[4 * t + 2] << 8 | p[4 * t + 3];
        for (int t = 16; t < 80; t++) w[t] = rol32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; t++) {
            uint32_t f, k;
            if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            uint32_t tmp = rol32(a, 5) + f + e + k + w[t];
            // Shifted from the oldest word down, so each value is copied before it is overwritten.
            e = d; d = c; c = rol32(b, 30); b = a; a = tmp;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    });
    for (int i = 0; i < 5; i++)
        for (int k = 0; k < 4; k++) out[4 * i + k] = (uint8_t)(h[i] >> (24 - 8 * k));
}

static const uint8_t md5_shift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};
// floor(|sin(i)| * 2^32), i = 1..64, filled on first use (main thread only).
static uint32_t md5_k[64];
static bool md5_k_ready;

void rom_md5(const uint8_t* data, uint64_t len, uint8_t out[16]) {
    if (!md5_k_ready) {
        for (int i = 0; i < 64; i++) md5_k[i] = (uint32_t)std::floor(std::fabs(std::sin((double)(i + 1))) * 4294967296.0);
        md5_k_ready = true;
    }
    uint32_t h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    md_feed(data, len, false, [&h](const uint8_t* p) {
        uint32_t m[16];
        for (int t = 0; t < 16; t++)
            m[t] = p[4 * t] | (uint32_t)p[4 * t + 1] << 8 | (uint32_t)p[4 * t + 2] << 16 | (uint32_t)p[4 * t + 3] << 24;
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; i++) {
            uint32_t f;
            int g;
            // g is the message word this step mixes in; each round visits all sixteen in its own
            // order, the second starting 1, 6, 11.
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) & 15; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) & 15; }
            else { f = c ^ (b | ~d); g = (7 * i) & 15; }
            uint32_t tmp = d;
            d = c;
            c = b;
            b = b + rol32(a + f + md5_k[i] + m[g], md5_shift[i]);
            a = tmp;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    });
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) out[4 * i + k] = (uint8_t)(h[i] >> (8 * k));
}

struct crc_table_t { uint32_t v[256]; };

static constexpr crc_table_t make_crc_table() {
    crc_table_t t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        // The negated low bit is a mask of all ones or zero, so the polynomial is applied only
        // when a 1 is shifted out.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        t.v[n] = c;
    }
    return t;
}

// Built by the compiler: no first-use set-up, so any thread may use it.
static constexpr crc_table_t crc_table = make_crc_table();

uint32_t rom_crc32_update(uint32_t crc, const uint8_t* data, uint64_t len) {
    // Undoes the final complement of the earlier call, so chaining works; a crc of 0 gives the
    // all-ones start.
    uint32_t c = ~crc;
    for (uint64_t i = 0; i < len; i++) c = crc_table.v[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t rom_crc32(const uint8_t* data, uint64_t len) { return rom_crc32_update(0, data, len); }

uint64_t fnv1a64(const uint8_t* data, uint64_t len, uint64_t h) {
    for (uint64_t i = 0; i < len; i++) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void rom_hex(const uint8_t* digest, int n, char* out) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; i++) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    out[2 * n] = 0;
}

bool rom_is_sha1_hex(const char* s) {
    // The length test comes first, which keeps the loop inside the string. Uppercase digits fail,
    // matching what rom_hex writes.
    if (!s || strlen(s) != 40) return false;
    for (int i = 0; i < 40; i++)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
    return true;
}
