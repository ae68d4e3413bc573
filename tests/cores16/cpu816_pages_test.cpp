// The 65816 run with mapped pages is the machine every access through the callbacks gives:
// the same registers, cycles and memory, and the callbacks of the unmapped pages called in
// the same order, each seeing the record as the plain step shows it.
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include "cores16/cpu816.h"
#include "cores16/flatbus816.h"

namespace {

// One callback call and the record as the callback saw it.
struct seen {
    uint32_t addr;
    uint8_t value;
    bool write;
    uint16_t pc, a, x;
    uint64_t cycles;
    bool operator==(const seen &o) const {
        return addr == o.addr && value == o.value && write == o.write && pc == o.pc && a == o.a && x == o.x &&
               cycles == o.cycles;
    }
};

// Which pages a map holds, by page number.
enum class which { none, all, half };

bool mapped(which w, uint32_t page) {
    if (w == which::all) return true;
    if (w == which::half) return ((page * 2654435761u) >> 9) & 1;
    return false;
}

// A flat 16 MiB bus whose callbacks log what they see of the record. A write to an address
// ending in $5A outside the half map's pages (a port there) also changes X in the record, as
// a callback may.
struct watch_bus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24);
    cpu816_state *cpu = nullptr;
    std::vector<seen> log;
};

uint8_t watch_read(void *user, uint32_t addr) {
    watch_bus *b = static_cast<watch_bus *>(user);
    uint8_t v = b->mem[addr];
    b->log.push_back({addr, v, false, b->cpu->PC, b->cpu->A, b->cpu->X, b->cpu->cycles});
    return v;
}

void watch_write(void *user, uint32_t addr, uint8_t v) {
    watch_bus *b = static_cast<watch_bus *>(user);
    b->mem[addr] = v;
    b->log.push_back({addr, v, true, b->cpu->PC, b->cpu->A, b->cpu->X, b->cpu->cycles});
    if ((addr & 0xFF) == 0x5A && !mapped(which::half, addr >> 12)) b->cpu->X = uint16_t(b->cpu->X ^ 0x0101);
}

std::unique_ptr<cpu816_pages> map_of(watch_bus &b, which w) {
    auto m = std::make_unique<cpu816_pages>();
    for (uint32_t p = 0; p < 4096; p++) {
        bool on = mapped(w, p);
        m->read[p] = on ? &b.mem[p << 12] : nullptr;
        m->write[p] = on ? &b.mem[p << 12] : nullptr;
    }
    return m;
}

// The callbacks a run with the map calls: those of the plain run outside the mapped pages.
std::vector<seen> unmapped(const std::vector<seen> &log, which w) {
    std::vector<seen> out;
    for (const seen &s : log)
        if (!mapped(w, s.addr >> 12)) out.push_back(s);
    return out;
}

struct machine {
    watch_bus bus;
    cpu816_state c;
    std::unique_ptr<cpu816_pages> map;
    machine(const machine &) = delete;
    machine &operator=(const machine &) = delete;
    explicit machine(which w) {
        memset(&c, 0, sizeof c);
        c.user = &bus;
        c.read = watch_read;
        c.write = watch_write;
        bus.cpu = &c;
        map = map_of(bus, w);
        c.pages = w == which::none ? nullptr : map.get();
    }
};

void expect_same_registers(const cpu816_state &a, const cpu816_state &b, const std::string &where) {
    EXPECT_EQ(a.A, b.A) << where;
    EXPECT_EQ(a.X, b.X) << where;
    EXPECT_EQ(a.Y, b.Y) << where;
    EXPECT_EQ(a.S, b.S) << where;
    EXPECT_EQ(a.D, b.D) << where;
    EXPECT_EQ(a.PC, b.PC) << where;
    EXPECT_EQ(a.DBR, b.DBR) << where;
    EXPECT_EQ(a.PBR, b.PBR) << where;
    EXPECT_EQ(a.P, b.P) << where;
    EXPECT_EQ(a.E, b.E) << where;
    EXPECT_EQ(a.halted, b.halted) << where;
    EXPECT_EQ(a.broke, b.broke) << where;
    EXPECT_EQ(a.cycles, b.cycles) << where;
}

size_t writes_in(const std::vector<seen> &log) {
    size_t n = 0;
    for (const seen &s : log) n += s.write;
    return n;
}

// The three test programs, called with every page, half of them and none mapped.
TEST(cpu816_pages, TestProgramsRunAsThroughTheCallbacks) {
    for (const char *name : {"alu816", "modes816", "emu816"}) {
        std::string path = std::string(QUILL_ROM_DIR) + "/" + name + ".bin";
        std::vector<uint8_t> image(0x8000);
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f) << "missing " << path;
        size_t n = fread(image.data(), 1, image.size(), f);
        fclose(f);
        ASSERT_GT(n, 0u);
        for (which w : {which::all, which::half}) {
            machine plain(which::none), m(w);
            for (machine *x : {&plain, &m}) {
                std::copy(image.begin(), image.end(), x->bus.mem.begin() + 0x8000);
                x->c.E = 1;
                x->c.P = 0x34;
                x->c.S = 0x01FF;
            }
            std::string where = std::string(name) + (w == which::all ? " all pages" : " half the pages");
            int steps = cpu816_call(&plain.c, 0x008000, 0, 100000);
            ASSERT_GT(steps, 50) << where;
            EXPECT_EQ(cpu816_call(&m.c, 0x008000, 0, 100000), steps) << where;
            expect_same_registers(plain.c, m.c, where);
            EXPECT_TRUE(plain.bus.mem == m.bus.mem) << where;
            EXPECT_TRUE(unmapped(plain.bus.log, w) == m.bus.log) << where;
            if (w == which::all) {
                EXPECT_TRUE(m.bus.log.empty()) << where;
            }
            EXPECT_EQ(m.c.bus_writes, writes_in(m.bus.log)) << where;
        }
    }
}

// Random code in random machine states, stepped one instruction at a time with every access
// through the callbacks against runs of random lengths with half the pages mapped.
TEST(cpu816_pages, RandomCodeStepsAsThroughTheCallbacks) {
    std::mt19937 rng(816);
    for (int round = 0; round < 24; round++) {
        machine plain(which::none), m(which::half);
        for (uint32_t bank : {0x00u, 0x01u, 0x7Eu, 0x80u})
            for (uint32_t i = 0; i < 0x10000; i++) plain.bus.mem[bank << 16 | i] = uint8_t(rng());
        m.bus.mem = plain.bus.mem;
        cpu816_state start;
        memset(&start, 0, sizeof start);
        start.A = uint16_t(rng());
        start.X = uint16_t(rng());
        start.Y = uint16_t(rng());
        start.S = uint16_t(rng());
        start.D = uint16_t(rng() & 0xFF00);
        start.PC = uint16_t(rng());
        start.DBR = uint8_t(rng());
        start.P = uint8_t(rng());
        start.E = rng() & 1;
        if (start.E) {
            start.P |= CPU816_M | CPU816_X;
            start.S = uint16_t(0x100 | (start.S & 0xFF));
        }
        if (start.E || (start.P & CPU816_X)) {
            start.X &= 0xFF;
            start.Y &= 0xFF;
        }
        for (machine *x : {&plain, &m}) {
            const cpu816_pages *pages = x->c.pages;
            x->c = start;
            x->c.user = &x->bus;
            x->c.read = watch_read;
            x->c.write = watch_write;
            x->c.pages = pages;
        }
        int total = 0;
        while (total < 20000) {
            int chunk = 1 + int(rng() % 60);
            uint16_t home = uint16_t(rng());
            int ran = cpu816_run(&m.c, chunk, home, 1, 0);
            ASSERT_GE(ran, 1);
            for (int i = 0; i < ran; i++) cpu816_step(&plain.c);
            std::string where = "round " + std::to_string(round) + " step " + std::to_string(total + ran);
            expect_same_registers(plain.c, m.c, where);
            // A run stops early only for what it stops on.
            if (ran < chunk) {
                EXPECT_TRUE(m.c.halted || m.c.broke || (m.c.S == home && m.c.PC == 0)) << where;
            }
            total += ran;
            if (testing::Test::HasFailure()) return;
        }
        EXPECT_TRUE(plain.bus.mem == m.bus.mem) << "round " << round;
        EXPECT_TRUE(unmapped(plain.bus.log, which::half) == m.bus.log) << "round " << round;
        EXPECT_EQ(m.c.bus_writes, writes_in(m.bus.log)) << "round " << round;
    }
}

// Where a run stops: rows of code at $00:8000 with S = $01F0, the steps it runs and the
// steps cpu816_step would take to the same place.
TEST(cpu816_pages, RunStopsAfterWhatItStopsOn) {
    struct row {
        const char *what;
        std::vector<uint8_t> code;
        int max_steps, near, stop_on_write;
        which pages;
        int ran;
    };
    const row rows[] = {
        {"limit", {0xEA, 0xEA, 0xEA, 0xEA}, 3, 1, 0, which::all, 3},
        {"no steps", {0xEA}, 0, 1, 0, which::all, 0},
        {"WAI", {0xEA, 0xCB, 0xEA}, 10, 1, 0, which::all, 2},
        {"STP", {0xDB}, 10, 1, 0, which::all, 1},
        {"BRK", {0xEA, 0x00, 0x00}, 10, 1, 0, which::all, 2},
        {"COP", {0x02, 0x00}, 10, 1, 0, which::all, 1},
        // PLA PLA with the sentinel's two bytes above S: S back home, then JMP $0000.
        {"near return", {0x68, 0x68, 0x4C, 0x00, 0x00, 0xEA}, 10, 1, 0, which::all, 3},
        {"far return needs bank $FF", {0x68, 0x68, 0x4C, 0x00, 0x00}, 3, 0, 0, which::all, 3},
        {"write through the callback", {0xEA, 0x8D, 0x00, 0x30, 0xEA, 0xEA}, 10, 1, 1, which::none, 2},
        {"write to a mapped page", {0xEA, 0x8D, 0x00, 0x30, 0xEA, 0xEA}, 4, 1, 1, which::all, 4},
        {"writes not stopped on", {0xEA, 0x8D, 0x00, 0x30, 0xEA, 0xEA}, 4, 1, 0, which::none, 4},
    };
    for (const row &r : rows) {
        machine m(r.pages), plain(which::none);
        for (machine *x : {&m, &plain}) {
            std::copy(r.code.begin(), r.code.end(), x->bus.mem.begin() + 0x8000);
            x->bus.mem[0xFFE6] = 0x00;  // BRK and COP go to $9000: NOPs after the zero page
            x->bus.mem[0xFFE7] = 0x90;
            x->bus.mem[0xFFE4] = 0x00;
            x->bus.mem[0xFFE5] = 0x90;
            x->c.PC = 0x8000;
            x->c.S = 0x01F0;
            x->c.P = 0x30;
        }
        EXPECT_EQ(cpu816_run(&m.c, r.max_steps, 0x01F2, r.near, r.stop_on_write), r.ran) << r.what;
        for (int i = 0; i < r.ran; i++) cpu816_step(&plain.c);
        expect_same_registers(plain.c, m.c, r.what);
    }
}

}  // namespace
