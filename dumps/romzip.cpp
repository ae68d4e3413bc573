// Every offset and size taken from an archive is checked in 64-bit arithmetic against
// the buffer before it is used, so a hostile archive can only make listing stop early or
// a member unreadable.
#include "dumps/romzip.h"
#include "core/digest.h"
#include <cstdlib>
#include <cstring>

namespace {

// Little-endian, built byte by byte so that p needs no alignment: 0x34, 0x12 gives 0x1234. The
// caller has already checked that the bytes lie inside the buffer.
uint32_t rd16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
uint32_t rd32(const uint8_t* p) { return rd16(p) | rd16(p + 2) << 16; }

const uint8_t sig_eocd[4] = {0x50, 0x4B, 0x05, 0x06};
const uint8_t sig_central[4] = {0x50, 0x4B, 0x01, 0x02};
const uint8_t sig_local[4] = {0x50, 0x4B, 0x03, 0x04};

// Where a member's compressed bytes start, when its local header and data lie inside.
bool member_data(const uint8_t* data, size_t size, const zip_member* m, uint64_t* out_start) {
    uint64_t lo = m->local_offset;
    // The first test keeps size - lo from wrapping, and the second guarantees the 30 fixed header
    // bytes before they are read.
    if (lo > size || size - lo < 30 || memcmp(data + lo, sig_local, 4) != 0) return false;
    // The name and extra lengths come from the local header, as they may differ from those in the
    // directory record. A header at 100 with an 8-byte name and no extra field puts the data at
    // 138.
    uint64_t start = lo + 30 + rd16(data + lo + 26) + rd16(data + lo + 28);
    if (start > size || m->comp_size > size - start) return false;
    *out_start = start;
    return true;
}

// ---- DEFLATE ----

struct bit_reader {
    const uint8_t* in;
    size_t size;
    size_t pos;
    uint32_t bitbuf;
    int bitcnt;
    bool err;
};

// Takes n bits, lowest bit of each byte first. Bytes are fetched only when needed, so fewer than 8
// bits remain buffered after a successful call. When input runs out it returns 0, which is also a
// valid value, so callers must look at err; nothing resets err.
uint32_t get_bits(bit_reader* br, int n) {
    uint32_t val = br->bitbuf;
    while (br->bitcnt < n) {
        if (br->pos >= br->size) {
            br->err = true;
            return 0;
        }
        val |= (uint32_t)br->in[br->pos++] << br->bitcnt;
        br->bitcnt += 8;
    }
    br->bitbuf = n < 32 ? val >> n : 0;
    br->bitcnt -= n;
    return n < 32 ? val & ((1u << n) - 1) : val;
}

// Canonical code: number of codes of each length, symbols ordered by code.
struct huff {
    // Entry 0 counts the symbols without a code; decoding starts at length 1 and ignores it.
    uint16_t count[16];
    uint16_t symbol[288];
};

const uint16_t len_base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                               35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t dist_base[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t order_1[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

} // namespace

// 0, or -1 for an over-subscribed set of lengths (0-15 each). Incomplete sets are
// accepted; their unused codes fail in huff_decode.
static int huff_build(huff* h, const uint8_t* lengths, int n) {
    memset(h->count, 0, sizeof h->count);
    for (int i = 0; i < n; i++) h->count[lengths[i]]++;
    // Codes still free at the current length: each step doubles them and takes away those used.
    // Three codes of length 1 give 2 - 3 = -1 and are refused.
    int left = 1;
    for (int len = 1; len < 16; len++) {
        left <<= 1;
        left -= h->count[len];
        if (left < 0) return -1;
    }
    uint16_t offs[16];
    // Start of each length's group in symbol. With one code of length 1 and two of length 2, the
    // groups start at 0 and 1.
    offs[1] = 0;
    for (int len = 1; len < 15; len++) offs[len + 1] = (uint16_t)(offs[len] + h->count[len]);
    // Walking the symbols in rising order keeps those of equal length sorted by number, which the
    // canonical code requires.
    for (int i = 0; i < n; i++)
        if (lengths[i]) h->symbol[offs[lengths[i]]++] = (uint16_t)i;
    return 0;
}

// Bit by bit, shortest codes first: the symbol, or -1 (no such code, or input ended).
static int huff_decode(bit_reader* br, const huff* h) {
    // first is the lowest code of the current length and index the place of its symbol. With one
    // code of length 1 and two of length 2, the bits 1, 0 miss at length 1 (1 - 0 is not below 1),
    // then give code 2, first 2, index 1, hence symbol[1].
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; len++) {
        code |= (int)get_bits(br, 1);
        if (br->err) return -1;
        int count = h->count[len];
        if (code - first < count) return h->symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// Literals and matches of one Huffman block; false on any fault.
static bool inflate_codes(bit_reader* br, const huff* lit, const huff* dist, uint8_t* out, size_t out_size, size_t* pos) {
    for (;;) {
        int sym = huff_decode(br, lit);
        if (sym < 0) return false;
        if (sym < 256) {
            if (*pos >= out_size) return false;
            out[(*pos)++] = (uint8_t)sym;
        } else if (sym == 256) {
            return true;
        } else {
            sym -= 257;
            // The fixed code also has symbols 286 and 287, which become 29 and 30 here and would
            // read past the length tables.
            if (sym >= 29) return false;
            // Symbol 266 becomes index 9: base 13 plus one extra bit, so a length of 13 or 14.
            size_t len = len_base[sym] + get_bits(br, len_extra[sym]);
            int ds = huff_decode(br, dist);
            if (ds < 0 || ds > 29) return false;
            size_t d = dist_base[ds] + get_bits(br, dist_extra[ds]);
            // err has to be tested here because a failed get_bits adds 0 and leaves a plausible
            // length or distance. A match may reach back into earlier blocks but not before the
            // start of the output.
            if (br->err || d > *pos || len > out_size - *pos) return false;
            uint8_t* dst = out + *pos;
            const uint8_t* src = dst - d;
            // With "ab" written, distance 2 and length 5 append "ababa", partly from bytes this
            // loop has just stored, so memcpy or memmove would not do.
            for (size_t k = 0; k < len; k++) dst[k] = src[k];  // overlapping copies repeat
            *pos += len;
        }
    }
}

// Reads the two code tables of a dynamic block. They are themselves Huffman coded, so a small code
// of 19 symbols is read and built first, then used to decode the literal and distance lengths.
static bool inflate_dynamic(bit_reader* br, huff* lit, huff* dist) {
    int nlen = (int)get_bits(br, 5) + 257;
    int ndist = (int)get_bits(br, 5) + 1;
    int ncode = (int)get_bits(br, 4) + 4;
    // The 5-bit fields can ask for up to 288 and 32 lengths, more than the array below holds.
    if (br->err || nlen > 286 || ndist > 30) return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < ncode; i++) lengths[order_1[i]] = (uint8_t)get_bits(br, 3);
    if (br->err) return false;
    huff lencode;
    if (huff_build(&lencode, lengths, 19) != 0) return false;
    // lencode no longer needs the array, so it is refilled from the start. Literal and distance
    // lengths form one sequence, and a repeat may run from the first group into the second.
    int index = 0;
    while (index < nlen + ndist) {
        int sym = huff_decode(br, &lencode);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[index++] = (uint8_t)sym;
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (sym == 16) {
            if (index == 0) return false;
            value = lengths[index - 1];
            repeat = 3 + (int)get_bits(br, 2);
        } else if (sym == 17) {
            repeat = 3 + (int)get_bits(br, 3);
        } else {
            repeat = 11 + (int)get_bits(br, 7);
        }
        // The bound is tested before anything is written, so a repeat can neither overrun the
        // array nor go beyond the declared lengths.
        if (br->err || index + repeat > nlen + ndist) return false;
        while (repeat--) lengths[index++] = value;
    }
    // Without a code for symbol 256 the block could never end properly.
    if (lengths[256] == 0) return false;
    if (huff_build(lit, lengths, nlen) != 0) return false;
    if (huff_build(dist, lengths + nlen, ndist) != 0) return false;
    return true;
}

// Succeeds only when the final block ends with exactly output_size bytes written; input after that
// block is ignored. On failure the output may be partly filled. pos runs on across blocks, so
// matches can refer to earlier ones.
int inflate_raw(const uint8_t* input, size_t input_size, uint8_t* output, size_t output_size) {
    bit_reader br = {input, input_size, 0, 0, 0, false};
    size_t pos = 0;
    huff lit, dist;
    bool fixed_ready = false;
    huff fixed_lit, fixed_dist;
    int last;
    do {
        last = (int)get_bits(&br, 1);
        int type = (int)get_bits(&br, 2);
        if (br.err) return 0;
        if (type == 0) {
            br.bitbuf = 0;  // stored blocks start at a byte boundary
            // The dropped bits, at most seven, belong to a byte already fetched, so br.pos is at
            // the next whole byte.
            br.bitcnt = 0;
            if (br.size - br.pos < 4) return 0;
            uint32_t len = rd16(br.in + br.pos), nlen = rd16(br.in + br.pos + 2);
            br.pos += 4;
            // The second field is the complement of the first: length 5 is accompanied by 0xFFFA.
            if (len != (~nlen & 0xFFFF)) return 0;
            if (len > br.size - br.pos || len > output_size - pos) return 0;
            if (len) memcpy(output + pos, br.in + br.pos, len);
            br.pos += len;
            pos += len;
        } else if (type == 1) {
            if (!fixed_ready) {
                uint8_t lengths[288];
                for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                huff_build(&fixed_lit, lengths, 288);
                // Two of the 32 five-bit codes stay unassigned, and huff_decode returns -1 for
                // them.
                for (int i = 0; i < 30; i++) lengths[i] = 5;
                huff_build(&fixed_dist, lengths, 30);
                fixed_ready = true;
            }
            if (!inflate_codes(&br, &fixed_lit, &fixed_dist, output, output_size, &pos)) return 0;
        } else if (type == 2) {
            if (!inflate_dynamic(&br, &lit, &dist)) return 0;
            if (!inflate_codes(&br, &lit, &dist, output, output_size, &pos)) return 0;
        } else {
            return 0;
        }
    } while (!last);
    return pos == output_size ? 1 : 0;
}

int romzip_inflate(const uint8_t* input, size_t input_size, uint8_t* output, size_t output_size) {
    return inflate_raw(input, input_size, output, output_size);
}

uint32_t romzip_crc32(const uint8_t* data, uint64_t len) { return rom_crc32(data, len); }

// ---- Archive ----

int romzip_is_zip(const uint8_t* data, size_t size) {
    return size >= 4 && memcmp(data, sig_local, 4) == 0 ? 1 : 0;
}

int find_eocd(const uint8_t* data, size_t size, uint64_t* out_offset) {
    // A shorter buffer cannot hold the 22-byte record, and size - 22 would wrap.
    if (size <= 21) return 0;
    // The comment is at most 65,535 bytes: the record starts at most 65,557 bytes from the end.
    uint64_t lowest = size > 65558 ? size - 65558 : 0;
    for (uint64_t off = size - 22;; off--) {
        if (memcmp(data + off, sig_eocd, 4) == 0) {
            *out_offset = off;
            return 1;
        }
        // Tested before the decrement: off is unsigned and lowest may be 0, so a loop condition of
        // off >= 0 would always hold.
        if (off == lowest) return 0;
    }
}

int zip_dir_open(zip_dir* dir, const uint8_t* data, size_t size) {
    uint64_t eocd;
    // Cleared before the search, so after a failure data is null and zip_dir_next returns 0.
    memset(dir, 0, sizeof *dir);
    if (!find_eocd(data, size, &eocd)) return 0;
    dir->data = data;
    dir->size = size;
    dir->count = rd16(data + eocd + 10);
    // Taken unchecked from the archive; zip_dir_next tests the position before each read.
    dir->pos = rd32(data + eocd + 16);
    dir->index = 0;
    return 1;
}

// Returns 0 both after the declared number of records and at the first one that is damaged or out
// of bounds; out and the walk are then unchanged.
int zip_dir_next(zip_dir* dir, zip_member* out) {
    const uint8_t* data = dir->data;
    uint64_t size = dir->size, pos = dir->pos;
    if (!data || dir->index >= dir->count) return 0;
    if (pos > size || size - pos < 46 || memcmp(data + pos, sig_central, 4) != 0) return 0;
    const uint8_t* r = data + pos;
    uint64_t name_len = rd16(r + 28), extra_len = rd16(r + 30), comment_len = rd16(r + 32);
    // Only the name is handed out, so only it must lie inside the buffer. Extra field and comment
    // are skipped, and a position past the end is caught by the next call.
    if (name_len > size - pos - 46) return 0;
    out->flags = (uint16_t)rd16(r + 8);
    out->method = (uint16_t)rd16(r + 10);
    out->crc32 = rd32(r + 16);
    out->comp_size = rd32(r + 20);
    out->size = rd32(r + 24);
    out->local_offset = rd32(r + 42);
    out->name_len = name_len;
    out->name = r + 46;
    dir->pos = pos + 46 + name_len + extra_len + comment_len;
    dir->index++;
    return 1;
}

int zip_entry(const uint8_t* data, size_t size, int index, zip_member* out) {
    zip_dir dir;
    if (index < 0 || !zip_dir_open(&dir, data, size)) return 0;
    zip_member m;
    for (int i = 0; i <= index; i++)
        if (!zip_dir_next(&dir, &m)) return 0;
    *out = m;
    return 1;
}

namespace {
// A caller listing a buffer index after index continues from the last record instead of
// walking the directory from its start each time; index 0 always starts afresh.
thread_local zip_dir entry_cursor;
} // namespace

int romzip_entry(const uint8_t* data, size_t size, int index, char* name_out, size_t name_cap, uint64_t* size_out) {
    if (index < 0) return 0;
    zip_dir dir;
    // After record 4 the cursor's index is 5, so asking for 5 takes one step. The archive is
    // recognised by address and size alone, so listing new contents in a reused buffer must begin
    // at index 0.
    if (index > 0 && entry_cursor.data == data && entry_cursor.size == size && entry_cursor.index == (uint64_t)index) {
        dir = entry_cursor;
    } else {
        if (!zip_dir_open(&dir, data, size)) return 0;
        zip_member skip;
        for (int i = 0; i < index; i++)
            if (!zip_dir_next(&dir, &skip)) return 0;
    }
    zip_member m;
    if (!zip_dir_next(&dir, &m)) return 0;
    entry_cursor = dir;
    if (name_out && name_cap) {
        size_t n = m.name_len < name_cap - 1 ? (size_t)m.name_len : name_cap - 1;
        memcpy(name_out, m.name, n);
        name_out[n] = 0;
    }
    if (size_out) *size_out = m.size;
    return 1;
}

int zip_read(const uint8_t* data, size_t size, const zip_member* m, uint8_t* out) {
    if (m->flags & 1) return 0;
    uint64_t start;
    if (!member_data(data, size, m, &start)) return 0;
    if (m->method == 0) {
        // member_data checked comp_size against the buffer, while the copy uses size; equality
        // makes that check cover the copy.
        if (m->comp_size != m->size) return 0;
        if (m->size) memcpy(out, data + start, (size_t)m->size);
    } else if (m->method == 8) {
        if (!inflate_raw(data + start, (size_t)m->comp_size, out, (size_t)m->size)) return 0;
    } else {
        return 0;
    }
    // The check comes last, over the finished output, so out may hold unusable bytes when 0 is
    // returned.
    return romzip_crc32(out, m->size) == m->crc32 ? 1 : 0;
}

namespace {

// What one pick has unpacked so far: the bytes charged, and the data offsets of the
// members already tried (an open-addressed set; 0 marks a free slot, so offsets are
// stored plus one). Without room for the set every record is tried, still within budget.
struct pick_work {
    uint64_t spent;
    uint64_t* seen;
    uint64_t mask;
};

void work_open(pick_work* w, uint64_t entries) {
    w->spent = 0;
    // At least twice the entries, so the table is at most half full and the probing in work_first
    // always meets a free slot. 100 entries get 256 slots.
    uint64_t slots = 64;
    while (slots < 2 * entries) slots <<= 1;
    w->seen = (uint64_t*)calloc((size_t)slots, sizeof *w->seen);
    w->mask = w->seen ? slots - 1 : 0;
}

// True the first time a member's data start is offered.
bool work_first(pick_work* w, uint64_t start) {
    if (!w->seen) return true;
    uint64_t key = start + 1;
    for (uint64_t i = (key * 0x9E3779B97F4A7C15ull) >> 40 & w->mask;; i = (i + 1) & w->mask) {
        if (w->seen[i] == key) return false;
        if (w->seen[i] == 0) {
            w->seen[i] = key;
            return true;
        }
    }
}

// Charges one member; false when it would pass the budget.
bool work_charge(pick_work* w, uint64_t size) {
    uint64_t cost = size + ZIP_PICK_ENTRY_COST;
    // spent never exceeds the budget, so the subtraction cannot wrap. An 8,192-byte member costs
    // 8,320, and 2,016 of them fit.
    if (cost > ZIP_PICK_BUDGET - w->spent) return false;
    w->spent += cost;
    return true;
}

} // namespace

// Offers each eligible member to judge in directory order. Verdict 2 ends the walk at once, even
// when a candidate is held; otherwise the first member with verdict 1 wins. Each buffer is freed,
// kept as candidate or passed to the caller, and the outputs are set only when 0 is returned.
int romzip_pick(const uint8_t* data, size_t size, uint64_t min_size, uint64_t max_size, zip_judge_fn judge, void* user,
                uint8_t** out_data, size_t* out_size) {
    zip_dir dir;
    if (!zip_dir_open(&dir, data, size)) return -1;
    pick_work work;
    work_open(&work, dir.count);
    uint8_t* cand = nullptr;
    size_t cand_size = 0;
    bool unpack_failed = false;
    int result = 0;
    zip_member m;
    while (zip_dir_next(&dir, &m)) {
        if (m.size < 1 || m.size < min_size || m.size > max_size) continue;
        // Records naming a member already tried add nothing but work.
        uint64_t start;
        // A member whose data cannot be located has no start to remember. It goes on to zip_read,
        // which fails, so that it counts towards -3.
        if (member_data(data, size, &m, &start) && !work_first(&work, start)) continue;
        // Charged before the allocation, so a huge declared size ends the pick without any memory
        // being requested for it.
        if (!work_charge(&work, m.size)) {
            result = ZIP_PICK_TOO_MUCH;
            break;
        }
        char name[260];
        size_t n = m.name_len < 259 ? (size_t)m.name_len : 259;
        memcpy(name, m.name, n);
        name[n] = 0;
        uint8_t* buf = (uint8_t*)malloc((size_t)m.size);
        if (!buf) continue;
        if (!zip_read(data, size, &m, buf)) {
            free(buf);
            unpack_failed = true;
            continue;
        }
        int verdict = judge(name, buf, (size_t)m.size, user);
        if (verdict == 2) {
            free(cand);
            free(work.seen);
            *out_data = buf;
            *out_size = (size_t)m.size;
            return 0;
        }
        if (verdict == 1 && !cand) {
            cand = buf;
            cand_size = (size_t)m.size;
        } else {
            free(buf);
        }
    }
    free(work.seen);
    // A walk cut short may have missed a better member: nothing is picked then.
    if (result == ZIP_PICK_TOO_MUCH) {
        free(cand);
        return result;
    }
    if (cand) {
        *out_data = cand;
        *out_size = cand_size;
        return 0;
    }
    return unpack_failed ? -3 : -2;
}
