// Zips whose directory asks for far more unpacking than their size: many directory
// entries over one member, or many small members that each inflate a long run of one
// byte. Written here in memory, in a few milliseconds, so no test keeps such a file.
#pragma once
#include "dumps/romzip.h"
#include <cstdint>
#include <string>
#include <vector>

namespace zipbomb {

typedef std::vector<uint8_t> bytes;

inline void put16(bytes& b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void put32(bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// LSB-first bit packing; Huffman codes go in from their top bit (RFC 1951, 3.1.1).
struct bit_writer {
    bytes out;
    uint32_t acc = 0;
    int n = 0;
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; i++) {
            acc |= ((v >> i) & 1) << n;
            if (++n == 8) {
                out.push_back((uint8_t)acc);
                acc = 0;
                n = 0;
            }
        }
    }
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; i--) bits((c >> i) & 1, 1);
    }
    bytes finish() {
        if (n) out.push_back((uint8_t)acc);
        return out;
    }
};

// One final block with the fixed codes: the head bytes as literals, then `run` bytes of
// `fill`, mostly as matches of 258 at distance 1 (about 13 bits per 258 bytes).
inline bytes deflate_run(const bytes& head, uint8_t fill, size_t run) {
    bit_writer w;
    w.bits(1, 1);  // final
    w.bits(1, 2);  // fixed codes
    auto literal = [&](uint8_t v) {
        if (v < 144) w.code(0x30 + v, 8);
        else w.code(0x190 + (v - 144), 9);
    };
    for (uint8_t v : head) literal(v);
    size_t left = run;
    if (left) {
        literal(fill);
        left--;
    }
    while (left >= 258) {
        w.code(0xC5, 8);  // length symbol 285: 258, no extra bits
        w.code(0, 5);     // distance symbol 0: 1
        left -= 258;
    }
    while (left--) literal(fill);
    w.code(0, 7);  // end of block
    return w.finish();
}

struct member {
    bytes packed;   // deflated
    uint32_t crc;
    uint32_t size;  // unpacked
};

// A member of `head` followed by `run` bytes of `fill`.
inline member make_member(const bytes& head, uint8_t fill, size_t run) {
    bytes plain = head;
    plain.insert(plain.end(), run, fill);
    return {deflate_run(head, fill, run), romzip_crc32(plain.data(), plain.size()), (uint32_t)plain.size()};
}

inline void local_header(bytes& z, const member& m, const std::string& name) {
    put32(z, 0x04034B50); put16(z, 20); put16(z, 0); put16(z, 8); put32(z, 0);
    put32(z, m.crc); put32(z, (uint32_t)m.packed.size()); put32(z, m.size);
    put16(z, (uint32_t)name.size()); put16(z, 0);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), m.packed.begin(), m.packed.end());
}

inline void central_record(bytes& c, const member& m, const std::string& name, uint32_t local_offset) {
    put32(c, 0x02014B50); put16(c, 20); put16(c, 20); put16(c, 0); put16(c, 8); put32(c, 0);
    put32(c, m.crc); put32(c, (uint32_t)m.packed.size()); put32(c, m.size);
    put16(c, (uint32_t)name.size()); put16(c, 0); put16(c, 0); put16(c, 0); put16(c, 0); put32(c, 0);
    put32(c, local_offset);
    c.insert(c.end(), name.begin(), name.end());
}

inline void end_record(bytes& z, const bytes& central, uint32_t count) {
    uint32_t cd = (uint32_t)z.size();
    z.insert(z.end(), central.begin(), central.end());
    put32(z, 0x06054B50); put16(z, 0); put16(z, 0); put16(z, count); put16(z, count);
    put32(z, (uint32_t)central.size()); put32(z, cd); put16(z, 0);
}

inline std::string entry_name(uint32_t i) {
    char name[16];
    snprintf(name, sizeof name, "%05u.nes", i);
    return name;
}

// `entries` directory records, all naming the one member stored at offset 0.
inline bytes one_member_many_entries(const member& m, uint32_t entries) {
    bytes z, central;
    local_header(z, m, "m.nes");
    for (uint32_t i = 0; i < entries; i++) central_record(central, m, entry_name(i), 0);
    end_record(z, central, entries);
    return z;
}

// `count` members of their own, member i made by make(i).
template <class make_fn>
inline bytes many_members(uint32_t count, make_fn make) {
    bytes z, central;
    for (uint32_t i = 0; i < count; i++) {
        member m = make(i);
        uint32_t off = (uint32_t)z.size();
        local_header(z, m, entry_name(i));
        central_record(central, m, entry_name(i), off);
    }
    end_record(z, central, count);
    return z;
}

// Local headers at distinct offsets whose extra fields all lead to one deflated stream:
// different local offsets, the same bytes.
inline bytes many_headers_one_stream(const member& m, uint32_t count) {
    bytes z, central;
    const uint32_t step = 32;  // one 30-byte header every 32 bytes, then the stream
    uint32_t data_start = count * step;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = (uint32_t)z.size();
        put32(z, 0x04034B50); put16(z, 20); put16(z, 0); put16(z, 8); put32(z, 0);
        put32(z, m.crc); put32(z, (uint32_t)m.packed.size()); put32(z, m.size);
        put16(z, 0); put16(z, data_start - off - 30);
        put16(z, 0);
        central_record(central, m, entry_name(i), off);
    }
    z.insert(z.end(), m.packed.begin(), m.packed.end());
    end_record(z, central, count);
    return z;
}

} // namespace zipbomb
