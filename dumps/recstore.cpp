/*
 * Holds the records in a fixed array and mirrors them in a text file. Opening reads the file into
 * a scratch array, checks the CRC first and then each line, and takes the records over only if all
 * of it passes. Putting a record merges what the file holds by then, adds or replaces the record,
 * and writes the whole text anew under a lock. The array, its count and the path are shared by all
 * calls, and larger buffers are static, so calls must not overlap within one process.
 */
#include "dumps/recstore.h"
#include "core/cart.h"
#include "core/digest.h"
#include "platform/files.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char recstore_file_name[] = "quillport-known.txt";

namespace {

const char magic[] = "quillport-known 1";

recstore_record records[RECSTORE_MAX];
int count;
char path[PLAT_PATH_MAX];        // "" when in memory only

void say(char* msg, size_t n, const char* text) {
    if (msg && n) snprintf(msg, n, "%s", text);
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Reads exactly len lowercase digits, at most 8 to fit the result: "2d" gives 2 * 16 + 13 = 45. A
// text that ends early fails at its terminator, and out is written only on success.
bool hex_field(const char* s, size_t len, uint32_t* out) {
    uint32_t v = 0;
    for (size_t i = 0; i < len; i++) {
        if (!hex_digit(s[i])) return false;
        v = v << 4 | (uint32_t)(s[i] <= '9' ? s[i] - '0' : s[i] - 'a' + 10);
    }
    *out = v;
    return true;
}

bool title_ok(const char* t) {
    size_t n = strlen(t);
    if (n == 0 || n >= sizeof records[0].title || t[0] == ' ' || t[n - 1] == ' ') return false;
    // Read as unsigned bytes, since UTF-8 bytes from 0x80 up could be negative as plain char and
    // would then fail the test for control characters.
    for (const uint8_t* p = (const uint8_t*)t; *p; p++)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

// A record's own consistency: what every field of its kind must hold.
bool record_ok(const recstore_record& r) {
    if (!rom_is_sha1_hex(r.sha1_hex) || !title_ok(r.title)) return false;
    if (r.kind == RECSTORE_GAME) return rom_is_sha1_hex(r.masked_hex) && r.edition == 0;
    if (r.kind == RECSTORE_REMAKE) {
        // The file has only "-" for these fields of a remake, so a value in one of them would be
        // lost on writing; such a record is refused instead.
        if (r.masked_hex[0] || r.operands[0] || r.operands[1] || r.edition < 1 || r.edition > 99) return false;
        for (uint32_t c : r.chip_crc)
            if (c) return false;
        return true;
    }
    return false;
}

// Splits off the next space-ended word; null at the end of the line.
const char* word(const char*& p, size_t* len) {
    if (!*p) return nullptr;
    const char* w = p;
    while (*p && *p != ' ') p++;
    *len = (size_t)(p - w);
    // Skips one space only, so a second space in a row makes an empty word, which is returned as
    // null and fails the line.
    if (*p == ' ') p++;
    return *len ? w : nullptr;
}

bool parse_record(const char* line, recstore_record* r) {
    // The zeros also end the two digest texts, of which only 40 characters are copied below, and
    // leave a remake's unused fields as record_ok wants them.
    memset(r, 0, sizeof *r);
    const char* p = line;
    size_t n;
    const char* w = word(p, &n);
    if (!w) return false;
    if (n == 4 && !memcmp(w, "game", 4)) r->kind = RECSTORE_GAME;
    else if (n == 6 && !memcmp(w, "remake", 6)) r->kind = RECSTORE_REMAKE;
    else return false;
    bool game = r->kind == RECSTORE_GAME;
    if (!(w = word(p, &n)) || n != 40) return false;
    memcpy(r->sha1_hex, w, 40);
    if (!(w = word(p, &n))) return false;
    if (game) {
        if (n != 40) return false;
        memcpy(r->masked_hex, w, 40);
    } else if (n != 1 || *w != '-') {
        return false;
    }
    if (!(w = word(p, &n))) return false;
    if (game) {
        // Six groups of 8 digits with five commas between them make 53 characters; group j starts
        // at 9 * j, so the last one fills 45 to 52.
        if (n != 6 * 9 - 1) return false;
        for (int j = 0; j < 6; j++)
            if (!hex_field(w + 9 * j, 8, &r->chip_crc[j]) || (j < 5 && w[9 * j + 8] != ',')) return false;
    } else if (n != 1 || *w != '-') {
        return false;
    }
    if (!(w = word(p, &n))) return false;
    if (game) {
        uint32_t a, b;
        // The length is tested first, so that the fixed positions 2 to 4 are known to lie within
        // the word.
        if (n != 5 || w[2] != ',' || !hex_field(w, 2, &a) || !hex_field(w + 3, 2, &b)) return false;
        r->operands[0] = (uint8_t)a;
        r->operands[1] = (uint8_t)b;
    } else if (n != 1 || *w != '-') {
        return false;
    }
    if (!(w = word(p, &n)) || n > 2) return false;
    for (size_t i = 0; i < n; i++) {
        if (w[i] < '0' || w[i] > '9') return false;
        r->edition = r->edition * 10 + (w[i] - '0');
    }
    // The title is the rest of the line, spaces included. One that is too long is refused, because
    // snprintf would cut it silently.
    if (strlen(p) >= sizeof r->title) return false;
    snprintf(r->title, sizeof r->title, "%s", p);
    return record_ok(*r);
}

// The whole file; 0, or -1 with the reason.
int parse_file(char* text, size_t size, recstore_record* out, int* out_count, const char** why) {
    // The check line covers every byte before it.
    if (size < 14 || text[size - 1] != '\n') {
        *why = "it does not end in its check line";
        return -1;
    }
    // Moves last back to the start of the final line. That line must be 13 bytes: "crc ", 8 digits
    // and the line end.
    size_t last = size - 1;
    while (last > 0 && text[last - 1] != '\n') last--;
    uint32_t want;
    if (size - last != 13 || memcmp(text + last, "crc ", 4) != 0 || !hex_field(text + last + 4, 8, &want)) {
        *why = "it does not end in its check line";
        return -1;
    }
    if (rom_crc32((const uint8_t*)text, last) != want) {
        *why = "its check does not match (the file was changed or damaged)";
        return -1;
    }
    // Ends the text where the check line began, so the loop sees only the lines the CRC covers.
    // The CRC must be taken before this, as the loop also overwrites each line end with a null.
    text[last] = 0;
    bool seen_magic = false;
    int n = 0;
    for (char* line = text; *line;) {
        char* end = strchr(line, '\n');
        if (!end) {
            *why = "a line is not ended";
            return -1;
        }
        *end = 0;
        if (line[0] == ';') {
            // a comment
        } else if (!seen_magic) {
            if (strcmp(line, magic) != 0) {
                *why = "it is not this program's record file";
                return -1;
            }
            seen_magic = true;
        } else {
            // Tested before parsing, because parse_record writes straight into out[n].
            if (n == RECSTORE_MAX) {
                *why = "it holds too many records";
                return -1;
            }
            if (!parse_record(line, &out[n])) {
                *why = "a record is malformed";
                return -1;
            }
            // Kind and digest together are the key, so a game and a remake record may share a
            // digest, but two of one kind may not.
            for (int i = 0; i < n; i++)
                if (out[i].kind == out[n].kind && !strcmp(out[i].sha1_hex, out[n].sha1_hex)) {
                    *why = "a record is there twice";
                    return -1;
                }
            n++;
        }
        line = end + 1;
    }
    if (!seen_magic) {
        *why = "it is not this program's record file";
        return -1;
    }
    *out_count = n;
    return 0;
}

__attribute__((format(printf, 4, 5))) void append(char* out, size_t cap, size_t* len, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    int k = vsnprintf(out + *len, *len < cap ? cap - *len : 0, f, ap);
    va_end(ap);
    // vsnprintf returns the full length even when the text did not fit, so len runs on past cap
    // and format_file can test for overflow at the end rather than after every line.
    if (k > 0) *len += (size_t)k;
}

// The longest line is a game record of 245 bytes with its line end, so 32 records take at most
// 7840 bytes, well under RECSTORE_FILE_MAX. Count this again before raising RECSTORE_MAX or
// lengthening a field.
int format_file(char* out, size_t cap) {
    size_t len = 0;
#define put(...) append(out, cap, &len, __VA_ARGS__)
    put("; The game's dumps and the remake's ROMs this program has recognised, by their digests.\n");
    put("; Written by the program: a changed or damaged file is ignored.\n");
    put("%s\n", magic);
    for (int i = 0; i < count; i++) {
        const recstore_record& r = records[i];
        if (r.kind == RECSTORE_GAME) {
            put("game %s %s %08x,%08x,%08x,%08x,%08x,%08x %02x,%02x %d %s\n", r.sha1_hex, r.masked_hex,
                (unsigned)r.chip_crc[0], (unsigned)r.chip_crc[1], (unsigned)r.chip_crc[2], (unsigned)r.chip_crc[3],
                (unsigned)r.chip_crc[4], (unsigned)r.chip_crc[5], r.operands[0], r.operands[1], (int)r.edition,
                r.title);
        } else {
            put("remake %s - - - %d %s\n", r.sha1_hex, (int)r.edition, r.title);
        }
    }
    // Must come before the check line, whose CRC reads len bytes of out.
    if (len >= cap) return -1;
    put("crc %08x\n", (unsigned)rom_crc32((const uint8_t*)out, len));
#undef put
    return len < cap ? (int)len : -1;
}

// Reads and checks the file at path into out: 1 read, 0 no file yet, -1 with why when it is
// damaged, foreign or cannot be read.
int read_store(const char* file, recstore_record* out, int* out_count, const char** why) {
    *out_count = 0;
    FILE* f = nes_fopen(file, "rb");
    if (!f) return 0;            // nothing recorded yet
    // One byte over the limit is asked for, so that a file of 16385 bytes or more shows itself as
    // too large; the other spare byte is for the terminator.
    static char text[RECSTORE_FILE_MAX + 2];
    size_t size = fread(text, 1, RECSTORE_FILE_MAX + 1, f);
    bool read_error = ferror(f) != 0;
    fclose(f);
    *why = nullptr;
    if (read_error) *why = "it cannot be read";
    else if (size > RECSTORE_FILE_MAX) *why = "it is too large";
    else if (memchr(text, 0, size)) *why = "it is not a text file";
    if (!*why) {
        text[size] = 0;
        // The result can be ignored because parse_file sets why on each failure and leaves it null
        // on success.
        parse_file(text, size, out, out_count, why);
    }
    if (*why) {
        *out_count = 0;
        return -1;
    }
    return 1;
}

} // namespace

int recstore_open(const char* dir, char* msg, size_t msg_size) {
    recstore_close();
    say(msg, msg_size, "");
    if (!dir) return 0;
    size_t dl = strlen(dir);
    // "data" gets a slash and "data/" does not; an empty dir gets none either, which leaves the
    // bare file name in the current folder.
    const char* sep = dl && dir[dl - 1] != '/' && dir[dl - 1] != '\\' ? "/" : "";
    int k = snprintf(path, sizeof path, "%s%s%s", dir, sep, recstore_file_name);
    if (k < 0 || (size_t)k >= sizeof path) {
        path[0] = 0;
        say(msg, msg_size, "the folder's path is too long for the record of known files");
        return -1;
    }
    // Parsing may fail halfway with some records already filled in, so it works here and the store
    // itself stays empty.
    static recstore_record parsed[RECSTORE_MAX];
    int n = 0;
    const char* why = nullptr;
    if (read_store(path, parsed, &n, &why) < 0) {
        if (msg && msg_size) snprintf(msg, msg_size, "%s is ignored: %s", path, why);
        // The path is kept, so the next recstore_put still writes there and replaces the ignored
        // file.
        return -1;
    }
    memcpy(records, parsed, sizeof(recstore_record) * (size_t)n);
    count = n;
    return 0;
}

int recstore_count() { return count; }

const recstore_record* recstore_at(int i) { return i >= 0 && i < count ? &records[i] : nullptr; }

// The result points into the store's own array, whose entries a later put may overwrite or
// reorder; copy the record to keep it.
const recstore_record* recstore_find(int32_t kind, const char* sha1_hex) {
    if (!sha1_hex) return nullptr;
    for (int i = 0; i < count; i++)
        if (records[i].kind == kind && !strcmp(records[i].sha1_hex, sha1_hex)) return &records[i];
    return nullptr;
}

// r should be the caller's own copy and not a pointer from recstore_at or recstore_find, because
// the merge rewrites the array before r is stored.
int recstore_put(const recstore_record* r, char* msg, size_t msg_size) {
    say(msg, msg_size, "");
    if (!r || !record_ok(*r)) {
        say(msg, msg_size, "the record is malformed");
        return -1;
    }
    // Another instance of the program may have written the file since it was read: under a
    // lock shared with it, what the file holds now is taken in first, then the record is
    // put and the file written, so neither instance loses the other's records.
    int lock = -1;
    if (path[0]) {
        // The lock is the data folder's own, so no file of its own is left there.
        char folder[PLAT_PATH_MAX];
        // Cuts the file name, 19 characters, off the path: "data/quillport-known.txt" leaves
        // "data/". Nothing is left for the current folder, hence the "." below.
        snprintf(folder, sizeof folder, "%.*s", (int)(strlen(path) - strlen(recstore_file_name)), path);
        lock = plat_lock_file(folder[0] ? folder : ".");
        static recstore_record now[RECSTORE_MAX];
        int n = 0;
        const char* why = nullptr;
        // With no file, or an ignored one, the records in memory stand as they are and the write
        // below makes the file from them.
        if (read_store(path, now, &n, &why) > 0) {
            // The file's records as they stand, then those only this instance holds.
            static recstore_record merged[RECSTORE_MAX];
            int m = n;
            memcpy(merged, now, sizeof(recstore_record) * (size_t)n);
            // With A and B in the file and B and C in memory the result is A, B, C. For B the
            // file's version is kept, so a title another instance changed is not undone.
            for (int i = 0; i < count; i++) {
                bool there = false;
                for (int j = 0; j < n && !there; j++)
                    there = now[j].kind == records[i].kind && !strcmp(now[j].sha1_hex, records[i].sha1_hex);
                if (!there && m < RECSTORE_MAX) merged[m++] = records[i];
            }
            memcpy(records, merged, sizeof(recstore_record) * (size_t)m);
            count = m;
        }
    }
    // Starts as the place after the last record and moves to the match if there is one, so a full
    // store still accepts a replacement and refuses only a new key.
    int at = count;
    for (int i = 0; i < count; i++)
        if (records[i].kind == r->kind && !strcmp(records[i].sha1_hex, r->sha1_hex)) at = i;
    if (at == RECSTORE_MAX) {
        plat_unlock_file(lock);
        say(msg, msg_size, "the record of known files is full");
        return -1;
    }
    records[at] = *r;
    if (at == count) count++;
    // Without a path no lock was taken, so there is none to release here.
    if (!path[0]) return 0;
    static char text[RECSTORE_FILE_MAX + 64];
    int len = format_file(text, sizeof text);
    int rc = 0;
    // A text over RECSTORE_FILE_MAX is not written, since read_store would refuse it next time. On
    // failure the record stays in the array, known for this run.
    if (len < 0 || len > RECSTORE_FILE_MAX || plat_write_file_atomic(path, text, (size_t)len) != 0) {
        if (msg && msg_size) snprintf(msg, msg_size, "could not write %s", path);
        rc = -1;
    }
    plat_unlock_file(lock);
    return rc;
}

const char* recstore_path() { return path; }

void recstore_close() {
    memset(records, 0, sizeof records);
    count = 0;
    path[0] = 0;
}
