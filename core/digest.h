// SHA-1, MD5, CRC-32 and FNV-1a over one contiguous buffer (dump identity, zip member
// checks, picture hashes).
#pragma once
#include <cstddef>
#include <cstdint>

// Standard 20-byte SHA-1 digest of data[0..len).
void rom_sha1(const uint8_t* data, uint64_t len, uint8_t out[20]);
// Standard 16-byte MD5 digest.
void rom_md5(const uint8_t* data, uint64_t len, uint8_t out[16]);
// CRC-32 of zip, gzip and PNG (reflected 0xEDB88320, all-ones start, final complement).
uint32_t rom_crc32(const uint8_t* data, uint64_t len);
// The CRC-32 continued over more data: crc is that of what came before (0 for nothing), so
// rom_crc32_update(rom_crc32(a, n), b, m) is the CRC-32 of a followed by b.
uint32_t rom_crc32_update(uint32_t crc, const uint8_t* data, uint64_t len);
// FNV-1a 64 (offset basis $CBF29CE484222325, prime $100000001B3): the picture hashes of
// the tests, the headless runner and the test modes. h continues a hash over more data.
uint64_t fnv1a64(const uint8_t* data, uint64_t len, uint64_t h = 0xcbf29ce484222325ull);
// Lowercase hexadecimal text of n digest bytes into out (2n + 1 bytes).
void rom_hex(const uint8_t* digest, int n, char* out);
// True when s is a SHA-1 in its text form: exactly 40 lowercase hexadecimal digits.
bool rom_is_sha1_hex(const char* s);
