// A flat 16 MiB memory for the 65816 with an optional log of every bus access.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "cores16/cpu816.h"

struct flat_access {
    uint32_t addr;
    uint8_t value;
    bool write;
    bool operator==(const flat_access &o) const {
        return addr == o.addr && value == o.value && write == o.write;
    }
};

struct flat_bus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24);
    std::vector<flat_access> log;
    bool logging = false;
};

inline uint8_t flat_read(void *user, uint32_t addr) {
    flat_bus *b = static_cast<flat_bus *>(user);
    uint8_t v = b->mem[addr & 0xFFFFFF];
    if (b->logging) b->log.push_back({addr, v, false});
    return v;
}

inline void flat_write(void *user, uint32_t addr, uint8_t v) {
    flat_bus *b = static_cast<flat_bus *>(user);
    b->mem[addr & 0xFFFFFF] = v;
    if (b->logging) b->log.push_back({addr, v, true});
}

// Emulation-mode start state on the flat bus.
inline cpu816_state flat_cpu(flat_bus *b) {
    cpu816_state c;
    memset(&c, 0, sizeof c);
    c.user = b;
    c.read = flat_read;
    c.write = flat_write;
    c.E = 1;
    c.P = 0x34;
    c.S = 0x01FF;
    return c;
}

inline void flat_poke(flat_bus *b, uint32_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b->mem[addr++ & 0xFFFFFF] = v;
}

// Loads a raw binary at addr; false when the file is missing.
inline bool flat_load(flat_bus *b, const char *path, uint32_t addr) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    size_t n = fread(&b->mem[addr], 1, b->mem.size() - addr, f);
    fclose(f);
    return n > 0;
}
