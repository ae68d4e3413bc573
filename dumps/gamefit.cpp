#include "dumps/gamefit.h"
#include "core/cart.h"
#include "core/digest.h"
#include "dumps/gamefacts.h"
#include "dumps/identity.h"
#include "dumps/recstore.h"
#include "dumps/romzip.h"
#include "dumps/routine_map.h"
#include <algorithm>
#include <cctype>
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
const char* const open_the_dump = "open your .nes dump (or a zip holding one) once, and the set is known from then on";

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

// The set row a record's chips make: the clone's for the faster timer, else the parent's.
int set_row_of(const char* title) { return strcmp(title, faster_title) == 0 ? 1 : 0; }

}  // namespace

int gamefit_check(char* msg, size_t msg_size, std::string* report, int* warnings) {
    if (warnings) *warnings = -1;
    const rt_map* m = game_map();
    if (!m) {
        snprintf(msg, msg_size, "the program's routine map cannot be read");
        return 0;
    }
    if (!cart.prg || cart.prg_size != GAME_PRG_SIZE) {
        snprintf(msg, msg_size, "its program is not 32 KiB");
        return 0;
    }
    if (cart.chr_size != GAME_CHR_SIZE) {
        snprintf(msg, msg_size, "its character data is not 16 KiB");
        return 0;
    }
    rt_rom rom;
    rom.path = "the dump";
    rom.prg.assign(cart.prg, cart.prg + cart.prg_size);
    rom.chr.assign(cart.chr, cart.chr + cart.chr_size);
    rt_program prog;
    rt_partition(rom, *m, prog);
    std::string text;
    int n = rt_crosscheck(rom, *m, prog, text);
    if (warnings) *warnings = n;
    if (report) *report = text;
    if (n != 0) {
        snprintf(msg, msg_size, "it does not fit the routine map (%s)", first_warning(text).c_str());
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
        identity_put_known_rom(other.sha1_hex, other.title);
        identity_remove_chip_crc(0, other.chip_crc);
        identity_add_chip_crc(1, other.chip_crc);
    }
    char put_msg[200] = "";
    if (recstore_put(&r, put_msg, sizeof put_msg) != 0) {
        snprintf(msg, msg_size, "%s", put_msg);
        rc = -1;
    }
    // Known for this run whether or not the store could keep it.
    identity_put_known_rom(r.sha1_hex, r.title);
    identity_add_chip_crc(set_row_of(r.title), r.chip_crc);
    gamefit_load_records();
    return rc;
}

void gamefit_load_records() {
    for (int i = 0; i < recstore_count(); i++) {
        const recstore_record* r = recstore_at(i);
        if (r->kind != RECSTORE_GAME) continue;
        identity_put_known_rom(r->sha1_hex, r->title);
        identity_add_chip_crc(set_row_of(r->title), r->chip_crc);
    }
}

namespace {

struct set_chip {
    std::vector<uint8_t> data;
    uint32_t crc;
    bool own;  // from the player's zip, not from the parent set's beside it
};

// What one set check may do, however the zip is made: the chips kept, the unpacks tried,
// and the compressed size of a member (a chip of 8 KiB takes less in any zip a tool writes).
enum { max_chips = 8, max_unpacks = 16, max_packed_chip = 16384 };

// Adds the zip's good 8 KiB members while there are fewer than max_chips; a member whose
// CRC-32 a kept chip has is not unpacked again (the parent's chip the player's zip holds
// too adds nothing). unpacks counts down every unpack tried.
void gather_chips(const uint8_t* zip, size_t size, bool own, std::vector<set_chip>& chips, int& unpacks) {
    zip_dir dir;
    zip_member z;
    if (!zip || !romzip_is_zip(zip, size) || !zip_dir_open(&dir, zip, size)) return;
    while (chips.size() < max_chips && unpacks > 0 && zip_dir_next(&dir, &z) == 1) {
        if (z.size != GAME_CHIP_SIZE || z.comp_size > max_packed_chip) continue;
        bool seen = false;
        for (const set_chip& k : chips) seen = seen || k.crc == z.crc32;
        if (seen) continue;
        unpacks--;
        std::vector<uint8_t> c(GAME_CHIP_SIZE);
        if (!zip_read(zip, size, &z, c.data())) continue;
        chips.push_back({std::move(c), z.crc32, own});
    }
}

bool is_operand(uint16_t addr) { return addr == operand_addr[0] || addr == operand_addr[1]; }

// Whether chip may stand in the program's slot for other: the same but at the operands.
bool same_but_operands(const std::vector<uint8_t>& chip, const std::vector<uint8_t>& other, int slot) {
    for (size_t i = 0; i < chip.size(); i++)
        if (chip[i] != other[i] && !is_operand((uint16_t)(0x8000 + slot * GAME_CHIP_SIZE + i))) return false;
    return true;
}

int chip_ticks(const std::vector<uint8_t>& chip, int slot) {
    int sum = 0;
    for (uint16_t a : operand_addr) {
        int off = a - 0x8000 - slot * GAME_CHIP_SIZE;
        if (off >= 0 && off < GAME_CHIP_SIZE) sum += chip[(size_t)off];
    }
    return sum;
}

bool ascii_prefix_nocase(const std::string& s, const char* prefix) {
    size_t n = strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[i]) != prefix[i]) return false;
    return true;
}

int last_unpacks;

}  // namespace

int gamefit_set_unpacks() { return last_unpacks; }

int gamefit_set_program(const uint8_t* zip, size_t size, const uint8_t* parent, size_t parent_size, int clone,
                        std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest, char* why,
                        size_t why_size) {
    if (!romzip_is_zip(zip, size)) {
        snprintf(why, why_size, "it is not a zip archive");
        return 0;
    }
    std::vector<set_chip> chips;
    int unpacks = max_unpacks;
    gather_chips(zip, size, true, chips, unpacks);
    gather_chips(parent, parent_size, false, chips, unpacks);
    last_unpacks = max_unpacks - unpacks;
    if (chips.size() < 6) {
        snprintf(why, why_size, "it holds %zu good chip file%s of 8 KiB, not six", chips.size(),
                 chips.size() == 1 ? "" : "s");
        return 0;
    }
    // Each slot of the program takes a chip that holds the slot's facts, the player's first.
    size_t used[4];
    int own = 0;
    for (int slot = 0; slot < 4; slot++) {
        std::vector<size_t> fit;
        for (size_t k = 0; k < chips.size(); k++)
            if (gamefacts_slot(chips[k].data.data(), slot)) fit.push_back(k);
        bool any_own = std::any_of(fit.begin(), fit.end(), [&](size_t k) { return chips[k].own; });
        std::erase_if(fit, [&](size_t k) { return any_own && !chips[k].own; });
        if (fit.empty()) {
            snprintf(why, why_size, "none of its chips holds the game's program at $%04X-$%04X",
                     0x8000 + slot * GAME_CHIP_SIZE, 0x9FFF + slot * GAME_CHIP_SIZE);
            return 0;
        }
        used[slot] = fit[0];
        // A merged set holds both dumps' chips of the slot, which differ at the tick
        // lengths: the faster timer's are the shorter.
        for (size_t k : fit) {
            if (!same_but_operands(chips[k].data, chips[used[slot]].data, slot)) continue;
            int a = chip_ticks(chips[k].data, slot), b = chip_ticks(chips[used[slot]].data, slot);
            if (clone ? a < b : a > b) used[slot] = k;
        }
        own += chips[used[slot]].own;
    }
    if (own == 0) {
        snprintf(why, why_size, "none of its own chips is in the program (it fits only with the set beside it)");
        return 0;
    }
    prg.clear();
    for (size_t k : used) prg.insert(prg.end(), chips[k].data.begin(), chips[k].data.end());
    // What is left but the chips the program's stand in for (the parent's where the clone's
    // are taken) is character data.
    rest.clear();
    for (size_t k = 0; k < chips.size(); k++) {
        if (std::find(used, used + 4, k) != used + 4) continue;
        bool stood_in = false;
        for (int slot = 0; slot < 4; slot++)
            stood_in = stood_in || same_but_operands(chips[k].data, chips[used[slot]].data, slot);
        if (!stood_in) rest.push_back(chips[k].data);
    }
    return 1;
}

int gamefit_set_chr_order(const std::vector<uint8_t>& prg, const std::vector<std::vector<uint8_t>>& rest, char* why,
                          size_t why_size) {
    if (prg.size() != GAME_PRG_SIZE || rest.size() != 2) {
        snprintf(why, why_size, "it does not hold two character chips beside its program");
        return -1;
    }
    char w0[160] = "", w1[160] = "";
    // Order 0 puts rest[1] in the second bank, order 1 rest[0].
    bool as_held = gamefacts_chr_bank1(prg.data(), rest[1].data(), w0, sizeof w0) == 1;
    bool swapped = gamefacts_chr_bank1(prg.data(), rest[0].data(), w1, sizeof w1) == 1;
    if (as_held != swapped) return as_held ? 0 : 1;
    if (as_held)
        snprintf(why, why_size, "either of its character chips holds the game's area lists and best score");
    else
        snprintf(why, why_size, "neither of its character chips holds the game's area lists and best score: %s", w0);
    return -1;
}

int gamefit_set_program_file(const char* path, std::vector<uint8_t>& prg, std::vector<std::vector<uint8_t>>& rest,
                             char* why, size_t why_size) {
    std::vector<uint8_t> zip, parent;
    if (!read_bounded(path, zip) || !romzip_is_zip(zip.data(), zip.size())) {
        snprintf(why, why_size, "it is not a zip archive");
        return 0;
    }
    std::string p = path;
    size_t slash = p.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1), name = p.substr(dir.size());
    int clone = ascii_prefix_nocase(name, "quilrnara") ? 1 : 0;
    if (gamefit_set_program(zip.data(), zip.size(), nullptr, 0, clone, prg, rest, why, why_size)) return 1;
    // A clone set's zip commonly holds only the chips that differ, the parent set's beside it.
    std::string lower;
    for (char ch : name) lower += (char)tolower((unsigned char)ch);
    if (lower == "quilrnar.zip" || !read_bounded((dir + "quilrnar.zip").c_str(), parent)) return -1;
    char alone[240];
    snprintf(alone, sizeof alone, "%s", why);
    if (gamefit_set_program(zip.data(), zip.size(), parent.data(), parent.size(), clone, prg, rest, why, why_size))
        return 1;
    // The reason for the zip alone says more when the parent's chips did not help.
    if (strstr(alone, "not six") == nullptr) snprintf(why, why_size, "%s", alone);
    return -1;
}

int gamefit_mame_set_file(const char* path, std::vector<uint8_t>& image, char* msg, size_t msg_size) {
    std::vector<uint8_t> prg;
    std::vector<std::vector<uint8_t>> rest;
    char why[240];
    if (gamefit_set_program_file(path, prg, rest, why, sizeof why) != 1) return 0;
    if (rest.size() != 2) {
        snprintf(msg, msg_size,
                 "This MAME set holds VS. Quillrun's program, but %zu other chip%s of 8 KiB beside it instead of its "
                 "two character chips: open your .nes dump (or a zip holding one) instead",
                 rest.size(), rest.size() == 1 ? "" : "s");
        return 1;
    }
    int order = gamefit_set_chr_order(prg, rest, why, sizeof why);
    if (order < 0) {
        // A recorded dump with the same two character chips tells their order.
        const uint32_t left[2] = {rom_crc32(rest[0].data(), GAME_CHIP_SIZE), rom_crc32(rest[1].data(), GAME_CHIP_SIZE)};
        for (int i = 0; i < recstore_count() && order < 0; i++) {
            const recstore_record* r = recstore_at(i);
            if (r->kind != RECSTORE_GAME) continue;
            if (left[0] == r->chip_crc[4] && left[1] == r->chip_crc[5]) order = 0;
            else if (left[1] == r->chip_crc[4] && left[0] == r->chip_crc[5]) order = 1;
        }
    }
    if (order < 0) {
        snprintf(msg, msg_size, "This MAME set holds VS. Quillrun, but %s, so their order cannot be told: %s", why,
                 open_the_dump);
        return 1;
    }
    image.assign(romzip_vs_set_header, romzip_vs_set_header + 16);
    image.insert(image.end(), prg.begin(), prg.end());
    for (int k : {order, 1 - order}) image.insert(image.end(), rest[(size_t)k].begin(), rest[(size_t)k].end());
    return 2;
}

int gamefit_remember(char* msg, size_t msg_size) {
    if (!cart.prg || recstore_find(RECSTORE_GAME, cart.sha1_hex)) return 0;
    if (!gamefacts_image(cart.prg, cart.prg_size, cart.chr, cart.chr_size, nullptr, 0)) return 0;
    char title[96];
    return gamefit_accept(title, sizeof title, msg, msg_size) == 0 ? 1 : -1;
}
