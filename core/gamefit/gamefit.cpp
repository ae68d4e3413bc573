#include "core/gamefit.h"
#include "core/cart.h"
#include "core/digest.h"
#include "core/identity.h"
#include "core/recstore.h"
#include "core/romzip.h"
#include <algorithm>
#include "tools/recomp/recomp_tool.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The routine map, as the build found it in native/.
const char game_map_text[] = {
#include QUILL_GAME_MAP_INC
    0};

const char* const main_title = "VS. Quillrun";
const char* const faster_title = "VS. Quillrun (faster timer)";
const uint16_t operand_addr[2] = {0xB634, 0xB63B};

const rt_map* game_map() {
    static rt_map m;
    static int rc = rt_map_parse("the routine map", game_map_text, m);
    return rc == 0 ? &m : nullptr;
}

// The first warning line of a cross-check report.
std::string first_warning(const std::string& report) {
    size_t at = report.find("warning: ");
    if (at == std::string::npos) return "it does not match the routine map";
    at += 9;
    size_t end = report.find('\n', at);
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void masked_sha1(char out[41]) {
    std::vector<uint8_t> buf(cart.prg, cart.prg + cart.prg_size);
    if (cart.chr_size) buf.insert(buf.end(), cart.chr, cart.chr + cart.chr_size);
    for (uint16_t a : operand_addr) buf[a - 0x8000u] = 0;
    uint8_t sha[20];
    rom_sha1(buf.data(), buf.size(), sha);
    rom_hex(sha, 20, out);
}

int tick_sum(const uint8_t op[2]) { return op[0] + op[1]; }

}  // namespace

int gamefit_check(char* msg, size_t msg_size) {
    const rt_map* m = game_map();
    if (!m) {
        snprintf(msg, msg_size, "the program's routine map cannot be read");
        return 0;
    }
    if (!cart.prg || cart.prg_size != 0x8000) {
        snprintf(msg, msg_size, "its program is not 32 KiB");
        return 0;
    }
    if (cart.chr_size != 0x4000) {
        snprintf(msg, msg_size, "its character data is not 16 KiB");
        return 0;
    }
    rt_rom rom;
    rom.path = "the dump";
    rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
    rom.chr.assign(cart.chr, cart.chr + cart.chr_size);
    rt_program prog;
    rt_partition(rom, *m, prog);
    std::string report;
    if (rt_crosscheck(rom, *m, prog, report) != 0) {
        snprintf(msg, msg_size, "it does not fit the routine map (%s)", first_warning(report).c_str());
        return 0;
    }
    return 1;
}

const char* gamefit_title(const char* sha1_hex, const char* masked_hex, const uint8_t operands[2], int* retitle) {
    *retitle = -1;
    for (int i = 0; i < recstore_count(); i++) {
        const recstore_record* r = recstore_at(i);
        if (r->kind != RECSTORE_GAME) continue;
        if (!strcmp(r->sha1_hex, sha1_hex)) return r->title;
        if (strcmp(r->masked_hex, masked_hex) != 0) continue;
        // The other known dump: differs only at the two tick lengths.
        if (tick_sum(operands) < tick_sum(r->operands)) return faster_title;
        if (!strcmp(r->title, main_title)) *retitle = i;
        return main_title;
    }
    return main_title;
}

int gamefit_accept(char* title, size_t title_size, char* msg, size_t msg_size) {
    recstore_record r{};
    r.kind = RECSTORE_GAME;
    memcpy(r.sha1_hex, cart.sha1_hex, sizeof r.sha1_hex);
    masked_sha1(r.masked_hex);
    for (int j = 0; j < 6; j++) {
        const uint8_t* chip = j < 4 ? cart.prg + j * 0x2000 : cart.chr + (j - 4) * 0x2000;
        r.chip_crc[j] = rom_crc32(chip, 0x2000);
    }
    for (int k = 0; k < 2; k++) r.operands[k] = cart.prg[operand_addr[k] - 0x8000u];
    int retitle = -1;
    snprintf(r.title, sizeof r.title, "%s", gamefit_title(r.sha1_hex, r.masked_hex, r.operands, &retitle));
    snprintf(title, title_size, "%s", r.title);
    int rc = 0;
    if (retitle >= 0) {
        recstore_record other = *recstore_at(retitle);
        snprintf(other.title, sizeof other.title, "%s", faster_title);
        if (recstore_put(&other, msg, msg_size) != 0) rc = -1;
    }
    if (recstore_put(&r, msg, msg_size) != 0) rc = -1;
    gamefit_load_records();
    return rc;
}

void gamefit_load_records() {
    for (int i = 0; i < recstore_count(); i++) {
        const recstore_record* r = recstore_at(i);
        if (r->kind != RECSTORE_GAME) continue;
        identity_put_known_rom(r->sha1_hex, r->title);
        identity_set_chip_crc(strcmp(r->title, faster_title) == 0 ? 1 : 0, r->chip_crc);
    }
}

namespace {

// The cross-check's first warning for a 32 KiB program (character data left empty: only
// the program counts), or empty when it fits.
std::string program_misfit(const rt_map& m, const std::vector<uint8_t>& prg) {
    rt_rom rom;
    rom.path = "the set";
    rom.prg = prg;
    rt_program prog;
    rt_partition(rom, m, prog);
    std::string report;
    return rt_crosscheck(rom, m, prog, report) == 0 ? std::string() : first_warning(report);
}

// The entry the map names with this label, or -1.
int labelled_entry(const rt_map& m, const char* label) {
    for (const auto& l : m.labels)
        if (l.second == label) return l.first;
    return -1;
}

}  // namespace

int gamefit_set_program(const uint8_t* zip, size_t size, const rt_map* map, std::vector<uint8_t>& prg,
                        std::vector<std::vector<uint8_t>>& rest, char* why, size_t why_size) {
    const rt_map* m = map ? map : game_map();
    if (!m) {
        snprintf(why, why_size, "the routine map cannot be read");
        return 0;
    }
    // The members of one chip's size, at most a set's worth and two more.
    std::vector<std::vector<uint8_t>> chips;
    zip_dir dir;
    zip_member z;
    if (!romzip_is_zip(zip, size) || !zip_dir_open(&dir, zip, size)) {
        snprintf(why, why_size, "it is not a zip archive");
        return 0;
    }
    while (zip_dir_next(&dir, &z) == 1 && chips.size() < 8) {
        if (z.size != 0x2000) continue;
        std::vector<uint8_t> c(0x2000);
        if (zip_read(zip, size, &z, c.data())) chips.push_back(std::move(c));
    }
    if (chips.size() < 6) {
        snprintf(why, why_size, "it holds %zu good chip file%s of 8 KiB, not six", chips.size(),
                 chips.size() == 1 ? "" : "s");
        return 0;
    }
    // The last PRG chip holds the vectors of the map's reset, NMI and IRQ entries.
    int nmi = labelled_entry(*m, "nmi"), reset = labelled_entry(*m, "reset"), irq = labelled_entry(*m, "irq");
    if (nmi < 0 || reset < 0 || irq < 0) {
        snprintf(why, why_size, "the routine map names no reset, NMI and IRQ entries");
        return 0;
    }
    const uint8_t vectors[6] = {(uint8_t)nmi, (uint8_t)(nmi >> 8), (uint8_t)reset, (uint8_t)(reset >> 8),
                                (uint8_t)irq, (uint8_t)(irq >> 8)};
    std::string first_misfit;
    bool vector_chip = false;
    for (size_t last = 0; last < chips.size(); last++) {
        if (memcmp(chips[last].data() + 0x1FFA, vectors, 6) != 0) continue;
        vector_chip = true;
        std::vector<size_t> others;
        for (size_t i = 0; i < chips.size(); i++)
            if (i != last) others.push_back(i);
        // Every order of three of the others in front of it.
        for (size_t a : others)
            for (size_t b : others)
                for (size_t c : others) {
                    if (a == b || a == c || b == c) continue;
                    std::vector<uint8_t> p;
                    for (size_t k : {a, b, c, last}) p.insert(p.end(), chips[k].begin(), chips[k].end());
                    std::string misfit = program_misfit(*m, p);
                    if (!misfit.empty()) {
                        if (first_misfit.empty()) first_misfit = misfit;
                        continue;
                    }
                    prg = std::move(p);
                    rest.clear();
                    for (size_t k = 0; k < chips.size(); k++)
                        if (k != a && k != b && k != c && k != last) rest.push_back(chips[k]);
                    return 1;
                }
    }
    if (!vector_chip)
        snprintf(why, why_size, "none of its chips holds the routine map's reset, NMI and IRQ vectors");
    else
        snprintf(why, why_size, "no order of its chips fits the routine map (%s)", first_misfit.c_str());
    return 0;
}

int gamefit_mame_set(const uint8_t* zip, size_t size, char* msg, size_t msg_size) {
    std::vector<uint8_t> prg;
    std::vector<std::vector<uint8_t>> rest;
    char why[200];
    if (!gamefit_set_program(zip, size, nullptr, prg, rest, why, sizeof why)) return 0;
    snprintf(msg, msg_size,
             "This MAME set holds VS. Quillrun, but its two character chips cannot be told apart: "
             "open your .nes dump (or a zip holding one) once, and the set is known from then on");
    return 1;
}

int gamefit_remember(char* msg, size_t msg_size) {
    if (!cart.prg || recstore_find(RECSTORE_GAME, cart.sha1_hex)) return 0;
    char why[160], title[96];
    if (!gamefit_check(why, sizeof why)) return 0;
    return gamefit_accept(title, sizeof title, msg, msg_size) == 0 ? 1 : -1;
}
