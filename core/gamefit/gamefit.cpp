#include "core/gamefit.h"
#include "core/cart.h"
#include "core/digest.h"
#include "core/identity.h"
#include "core/recstore.h"
#include "core/romzip.h"
#include <algorithm>
#include <cctype>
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
const char* const ask_for_the_dump =
    "This MAME set holds VS. Quillrun, but its two character chips cannot be told apart: "
    "open your .nes dump (or a zip holding one) once, and the set is known from then on";

// A whole file of at most 16 MiB.
bool read_bounded(const char* path, std::vector<uint8_t>& out) {
    FILE* f = nes_fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0 && out.size() <= (16u << 20);)
        out.insert(out.end(), buf, buf + got);
    bool ok = !ferror(f) && out.size() <= (16u << 20);
    fclose(f);
    return ok;
}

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

namespace {

struct set_chip {
    std::vector<uint8_t> data;
    bool own;  // from the player's zip, not from the parent set's beside it
};

// Adds the zip's good 8 KiB members, while there are fewer than eight; the parent's only
// where the player's zip does not hold the same chip.
void gather_chips(const uint8_t* zip, size_t size, bool own, std::vector<set_chip>& chips) {
    zip_dir dir;
    zip_member z;
    if (!zip || !romzip_is_zip(zip, size) || !zip_dir_open(&dir, zip, size)) return;
    while (chips.size() < 8 && zip_dir_next(&dir, &z) == 1) {
        if (z.size != 0x2000) continue;
        std::vector<uint8_t> c(0x2000);
        if (!zip_read(zip, size, &z, c.data())) continue;
        bool seen = false;
        for (const set_chip& k : chips) seen = seen || (!own && k.data == c);
        if (!seen) chips.push_back({std::move(c), own});
    }
}

// Whether chip may stand in the program's slot for other: the same but at the operands.
bool same_but_operands(const rt_map& m, const std::vector<uint8_t>& chip, const std::vector<uint8_t>& other, int slot) {
    for (size_t i = 0; i < chip.size(); i++) {
        if (chip[i] == other[i]) continue;
        uint16_t addr = (uint16_t)(0x8000 + slot * 0x2000 + i);
        if (std::find(m.operands.begin(), m.operands.end(), addr) == m.operands.end()) return false;
    }
    return true;
}

}  // namespace

int gamefit_set_program(const uint8_t* zip, size_t size, const uint8_t* parent, size_t parent_size, const rt_map* map,
                        std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest, char* why,
                        size_t why_size) {
    const rt_map* m = map ? map : game_map();
    if (!m) {
        snprintf(why, why_size, "the routine map cannot be read");
        return 0;
    }
    if (!romzip_is_zip(zip, size)) {
        snprintf(why, why_size, "it is not a zip archive");
        return 0;
    }
    // The members of one chip's size, the player's first, at most a set's worth and two more.
    std::vector<set_chip> chips;
    gather_chips(zip, size, true, chips);
    gather_chips(parent, parent_size, false, chips);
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
    // Every order of three others in front of a vector chip, the first that fits; the
    // player's chips come first, so in each place a clone's chip is tried before the parent's.
    int best_own = -1;
    size_t best[4] = {};
    for (size_t last = 0; last < chips.size() && best_own < 0; last++) {
        if (memcmp(chips[last].data.data() + 0x1FFA, vectors, 6) != 0) continue;
        vector_chip = true;
        for (size_t a = 0; a < chips.size() && best_own < 0; a++)
            for (size_t b = 0; b < chips.size() && best_own < 0; b++)
                for (size_t c = 0; c < chips.size() && best_own < 0; c++) {
                    if (a == b || a == c || b == c || a == last || b == last || c == last) continue;
                    std::vector<uint8_t> p;
                    for (size_t k : {a, b, c, last}) p.insert(p.end(), chips[k].data.begin(), chips[k].data.end());
                    std::string misfit = program_misfit(*m, p);
                    if (!misfit.empty()) {
                        if (first_misfit.empty()) first_misfit = misfit;
                        continue;
                    }
                    best_own = chips[a].own + chips[b].own + chips[c].own + chips[last].own;
                    best[0] = a, best[1] = b, best[2] = c, best[3] = last;
                }
    }
    if (best_own < 0) {
        if (!vector_chip)
            snprintf(why, why_size, "none of its chips holds the routine map's reset, NMI and IRQ vectors");
        else
            snprintf(why, why_size, "no order of its chips fits the routine map (%s)", first_misfit.c_str());
        return 0;
    }
    if (best_own == 0) {
        snprintf(why, why_size, "none of its own chips is in the program (it fits only with the set beside it)");
        return 0;
    }
    prg.clear();
    for (size_t k : best) prg.insert(prg.end(), chips[k].data.begin(), chips[k].data.end());
    // What is left but the chips the program's stand in for (the parent's where the clone's
    // are taken) is character data.
    rest.clear();
    for (size_t k = 0; k < chips.size(); k++) {
        if (std::find(best, best + 4, k) != best + 4) continue;
        bool stood_in = false;
        for (int slot = 0; slot < 4; slot++)
            stood_in = stood_in || same_but_operands(*m, chips[k].data, chips[best[slot]].data, slot);
        if (!stood_in) rest.push_back(chips[k].data);
    }
    return 1;
}

int gamefit_set_program_file(const char* path, const rt_map* map, std::vector<uint8_t>& prg,
                             std::vector<std::vector<uint8_t>>& rest, char* why, size_t why_size) {
    std::vector<uint8_t> zip, parent;
    if (!read_bounded(path, zip) || !romzip_is_zip(zip.data(), zip.size())) {
        snprintf(why, why_size, "it is not a zip archive");
        return 0;
    }
    if (gamefit_set_program(zip.data(), zip.size(), nullptr, 0, map, prg, rest, why, why_size)) return 1;
    // A clone set's zip commonly holds only the chips that differ, the parent set's beside it.
    std::string p = path;
    size_t slash = p.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1), name = p.substr(dir.size());
    std::string lower;
    for (char ch : name) lower += (char)tolower((unsigned char)ch);
    if (lower == "quilrnar.zip" || !read_bounded((dir + "quilrnar.zip").c_str(), parent)) return -1;
    char alone[240];
    snprintf(alone, sizeof alone, "%s", why);
    if (gamefit_set_program(zip.data(), zip.size(), parent.data(), parent.size(), map, prg, rest, why, why_size)) return 1;
    // The reason for the zip alone says more when the parent's chips did not help.
    if (strstr(alone, "not six") == nullptr) snprintf(why, why_size, "%s", alone);
    return -1;
}

int gamefit_mame_set_file(const char* path, char* msg, size_t msg_size) {
    std::vector<uint8_t> prg;
    std::vector<std::vector<uint8_t>> rest;
    char why[240];
    if (gamefit_set_program_file(path, nullptr, prg, rest, why, sizeof why) != 1) return 0;
    // A recorded dump with the same two character chips tells them apart: the set's chips
    // are then a row of the other dump, while no record holds one.
    if (rest.size() == 2 && !identity_chip_crc(1)) {
        uint32_t c[6];
        for (int j = 0; j < 4; j++) c[j] = rom_crc32(prg.data() + j * 0x2000, 0x2000);
        const uint32_t left[2] = {rom_crc32(rest[0].data(), 0x2000), rom_crc32(rest[1].data(), 0x2000)};
        for (int i = 0; i < recstore_count(); i++) {
            const recstore_record* r = recstore_at(i);
            if (r->kind != RECSTORE_GAME) continue;
            bool same_chr = (left[0] == r->chip_crc[4] && left[1] == r->chip_crc[5]) ||
                            (left[1] == r->chip_crc[4] && left[0] == r->chip_crc[5]);
            if (!same_chr || memcmp(c, r->chip_crc, sizeof(uint32_t) * 4) == 0) continue;
            c[4] = r->chip_crc[4];
            c[5] = r->chip_crc[5];
            if (identity_set_chip_crc(1, c) == 0) return 2;
        }
    }
    snprintf(msg, msg_size, "%s", ask_for_the_dump);
    return 1;
}

int gamefit_mame_set(const uint8_t* zip, size_t size, char* msg, size_t msg_size) {
    std::vector<uint8_t> prg;
    std::vector<std::vector<uint8_t>> rest;
    char why[200];
    if (!gamefit_set_program(zip, size, nullptr, 0, nullptr, prg, rest, why, sizeof why)) return 0;
    snprintf(msg, msg_size, "%s", ask_for_the_dump);
    return 1;
}

int gamefit_remember(char* msg, size_t msg_size) {
    if (!cart.prg || recstore_find(RECSTORE_GAME, cart.sha1_hex)) return 0;
    char why[160], title[96];
    if (!gamefit_check(why, sizeof why)) return 0;
    return gamefit_accept(title, sizeof title, msg, msg_size) == 0 ? 1 : -1;
}
