// The release updater: release check, download, SHA-256 proof, unpacking, the file swap
// beside the running program, the restart and the console self-tests.
#include "updater/updater.h"

#include "dumps/romzip.h"
#include "platform/files.h"
#include "platform/process.h"
#include "updater/http.h"
#include "updater/updater_test.h"

#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#ifndef QUILL_RELEASE_REPO
// Finds the latest GitHub release, downloads its package, proves it by SHA-256, and swaps the
// unpacked program with the one running. updater_check starts a worker that reads the release and
// publishes version, addresses and size under g_lock; updater_install starts another that works
// from those values, so a check has to come first. Callers follow along through updater_poll,
// while atomics carry progress and the cancel flag between threads. updater_startup repairs and
// tidies what an interrupted install left, and updater_shutdown takes g_swap so that the process
// does not end in the middle of a swap. The self-test runs the same steps on its own thread.
#define QUILL_RELEASE_REPO "quillport/quillport"
#endif
#ifndef QUILL_API_HOST
#define QUILL_API_HOST "api.github.com"
#endif
#ifndef QUILL_WEB_HOST
#define QUILL_WEB_HOST "github.com"
#endif

// The version and the package's name come from the build (the top CMake file).
#if !defined(QUILL_VERSION) || !defined(QUILL_PACKAGE_NAME)
#error "QUILL_VERSION and QUILL_PACKAGE_NAME are set by the build"
#endif

#if defined(__x86_64__)
// Compared with the machine field of the unpacked program, so that one built for another processor
// is not installed.
static const uint16_t k_elf_machine = 62;  // EM_X86_64
#elif defined(__aarch64__)
static const uint16_t k_elf_machine = 183;  // EM_AARCH64
#else
#error "no release package is named for this processor"
#endif

static const char k_build_version[] = QUILL_VERSION;
static const char k_package[] = QUILL_PACKAGE_NAME;
static const char k_sums[] = "SHA256SUMS";
static const char k_program[] = "quillport";
static const char k_readme[] = "README.txt";
static const char k_folder[] = "quillport";  // the folder inside the package
static const char k_edition[] = "Linux";

static constexpr int32_t CHECK_TIMEOUT_MS = 20000;
static constexpr uint64_t RELEASE_MAX = 4 * 1024 * 1024;
static constexpr uint64_t SUMS_MAX = 65536;
// Also keeps the 32-bit progress counters in range: 64 MiB is 67108864 bytes, well below 2^31.
static constexpr int64_t PACKAGE_MAX = 64 * 1024 * 1024;
// Bounds the unpacked size of a package member and the size of a program file that f_copy reads
// into memory.
static constexpr uint64_t MEMBER_MAX = 256 * 1024 * 1024;
static constexpr uint64_t WRITE_PIECE = 1024 * 1024;
static constexpr size_t PATH_CAP = PLAT_PATH_MAX + 64;  // the program's path and a suffix

// Shared with the worker. The locks are never destroyed: a detached worker may still
// hold one while the process ends.
static std::mutex& g_lock = *new std::mutex;
// Held from the first file written beside the program until the swap has succeeded or been undone.
static std::mutex& g_swap = *new std::mutex;
// Guarded by g_lock, like the addresses, digest and size below: they describe one release and
// change together.
static updater_info g_info;
static char g_url[512];
static char g_sums_url[512];
static char g_digest[80];
static int64_t g_size = -1;

// Raised to stop an install; the download callback and the swap both look at it.
static std::atomic<int32_t> g_cancel{0};
// Bytes downloaded so far, or -1 once the download is over and checking has begun.
static std::atomic<int32_t> g_got{0};
static std::atomic<int32_t> g_total{0};
static int32_t g_kept_old;

// Empty while the path is unknown; nothing can be installed then.
static char g_exe[PLAT_PATH_MAX];
static char g_pretend[64];
static char g_build[64];  // a test program's own version in place of k_build_version
// Built on first use and then kept; emptying it makes the next request build it from the current
// version.
static char g_ua[96];

// Without a trailing slash, since the address formats add their own.
static char g_api_base[256] = "https://" QUILL_API_HOST;
static char g_web_base[256] = "https://" QUILL_WEB_HOST;
// A test's hook, told the step and its two paths; for "rename", "copy" and "link" a non-zero
// result makes the step fail.
static updater_fault_fn g_fault;

// ---------------------------------------------------------------------------------------
// Small helpers

static void set_state(int32_t state, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats the text before taking g_lock, so the lock covers only the copy. The mutex is not
// recursive: a caller already holding g_lock would block itself.
static void set_state(int32_t state, const char* fmt, ...) {
    char msg[sizeof g_info.message];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(g_lock);
    g_info.state = state;
    memcpy(g_info.message, msg, sizeof msg);
}

static int why(char* reason, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns 0 so that a failing step can write its reason and leave in one statement.
static int why(char* reason, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(reason, size, fmt, ap);
    va_end(ap);
    return 0;
}

// A version text without a leading "v" or "V" when a digit follows it.
static const char* shown_version(const char* v) {
    // "v1.2" is shown as "1.2", while a word such as "vista" stays whole.
    if ((v[0] == 'v' || v[0] == 'V') && isdigit(static_cast<unsigned char>(v[1]))) return v + 1;
    return v;
}

// The self-test's version comes first, then the one set by a test program, then the build's own.
static const char* build_version() { return g_pretend[0] ? g_pretend : g_build[0] ? g_build : k_build_version; }

static const char* user_agent() {
    if (!g_ua[0]) snprintf(g_ua, sizeof g_ua, "QuillPort/%s", shown_version(build_version()));
    return g_ua;
}

static void find_exe() {
    // Asks the platform only when no path is known, so a path set by a test or by restore_program
    // stays.
    if (!g_exe[0]) plat_exe_path(g_exe, sizeof g_exe);
}

// The program's folder: its path up to and including the last "/".
static void exe_folder(char* out, size_t size) {
    const char* slash = strrchr(g_exe, '/');
    // Without a slash the folder is the empty text, and names appended to it stay relative to the
    // working directory.
    size_t n = slash ? static_cast<size_t>(slash - g_exe + 1) : 0;
    snprintf(out, size, "%.*s", static_cast<int>(n), g_exe);
}

static const char* exe_file_name() {
    if (!g_exe[0]) return k_program;
    const char* slash = strrchr(g_exe, '/');
    return slash ? slash + 1 : g_exe;
}

static int path_exists(const char* path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link with a missing target still counts as
    // present.
    return lstat(path, &st) == 0;
}

// ---------------------------------------------------------------------------------------
// Versions

struct version_num {
    long part[3];
    long build;
};

// Reads up to three dotted numbers and a "-N" build number, ignoring the rest: "v1.4-2" gives
// parts 1, 4, 0 and build 2. Returns 0 when no digit follows the optional v.
static int parse_version(const char* s, version_num* v) {
    memset(v, 0, sizeof *v);
    if (*s == 'v' || *s == 'V') s++;
    if (!isdigit(static_cast<unsigned char>(*s))) return 0;
    for (int i = 0; i < 3; i++) {
        long n = 0;
        while (isdigit(static_cast<unsigned char>(*s))) {
            // Further digits are consumed but no longer added, so a number stays at or below
            // 999999999 and fits a 32-bit long.
            if (n < 100000000) n = n * 10 + (*s - '0');
            s++;
        }
        v->part[i] = n;
        // The dot is taken only with a digit behind it; "1.2." ends after the 2.
        if (i < 2 && *s == '.' && isdigit(static_cast<unsigned char>(s[1])))
            s++;
        else
            break;
    }
    if (*s == '-' && isdigit(static_cast<unsigned char>(s[1]))) {
        s++;
        long n = 0;
        while (isdigit(static_cast<unsigned char>(*s))) {
            if (n < 100000000) n = n * 10 + (*s - '0');
            s++;
        }
        v->build = n;
    }
    return 1;
}

// Positive when the release is newer, negative when the build is, 0 when they are equal.
static int compare_versions(const char* release, const char* build) {
    version_num r, b;
    int rp = parse_version(release, &r);
    int bp = parse_version(build, &b);
    // A readable version outranks an unreadable one, and two unreadable ones count as equal.
    if (!rp || !bp) return rp - bp;
    // The build number is the least significant field: 1.2.0-1 is above 1.2.0 and below 1.2.1.
    // Parts compare as numbers, so 1.10 is above 1.9.
    long rr[4] = {r.part[0], r.part[1], r.part[2], r.build};
    long bb[4] = {b.part[0], b.part[1], b.part[2], b.build};
    for (int i = 0; i < 4; i++)
        if (rr[i] != bb[i]) return rr[i] > bb[i] ? 1 : -1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// JSON scanner over [first, last)

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static const char* skip_blanks(const char* p, const char* last) {
    while (p < last && is_blank(*p)) p++;
    return p;
}

// Returns the position just after one JSON value, or last when the text ends inside a string,
// array or object. It finds the end of a value without validating it.
static const char* skip_value(const char* p, const char* last) {
    p = skip_blanks(p, last);
    if (p >= last) return last;
    if (*p == '"') {
        for (p++; p < last; p++) {
            if (*p == '\\') {
                // Steps over the escaped character, so that \" does not end the string.
                p++;
                if (p >= last) return last;
            } else if (*p == '"') {
                return p + 1;
            }
        }
        return last;
    }
    if (*p == '[' || *p == '{') {
        int depth = 0;
        for (; p < last; p++) {
            // Strings inside a container are passed as a whole; a bracket within a text must not
            // change the depth.
            if (*p == '"') {
                for (p++; p < last && *p != '"'; p++)
                    if (*p == '\\' && ++p >= last) return last;
                if (p >= last) return last;
            } else if (*p == '[' || *p == '{') {
                depth++;
            } else if (*p == ']' || *p == '}') {
                // One counter serves both bracket kinds. It starts on the opening bracket, so it
                // returns to 0 at the matching end.
                if (--depth == 0) return p + 1;
            }
        }
        return last;
    }
    while (p < last && *p != ']' && *p != '}' && *p != ',' && !is_blank(*p)) p++;
    // Numbers, true, false and null run up to a comma, a closing bracket or a blank.
    return p;
}

// The position of the value of the object member `name` (keys compared raw), or null.
static const char* member(const char* first, const char* last, const char* name) {
    // Walks the object's own members in order. Anything that breaks the expected syntax ends the
    // search with null.
    size_t name_len = strlen(name);
    const char* p = skip_blanks(first, last);
    if (p >= last || *p != '{') return nullptr;
    p++;
    for (;;) {
        p = skip_blanks(p, last);
        if (p >= last || *p != '"') return nullptr;
        const char* key = p + 1;
        const char* key_end = key;
        while (key_end < last && *key_end != '"') key_end += *key_end == '\\' ? 2 : 1;
        // An escape moves the scan by two bytes and may carry it past last, hence the test for at
        // least.
        if (key_end >= last) return nullptr;
        p = skip_blanks(key_end + 1, last);
        if (p >= last || *p != ':') return nullptr;
        p = skip_blanks(p + 1, last);
        // The first match wins when a key occurs twice.
        if (static_cast<size_t>(key_end - key) == name_len && memcmp(key, name, name_len) == 0) return p;
        // Nested values are stepped over whole, so a key of the same name deeper inside is not
        // found.
        p = skip_blanks(skip_value(p, last), last);
        if (p >= last || *p != ',') return nullptr;
        p++;
    }
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies the string at p into out with its escapes resolved. With size above 0 the result is
// terminated; it is empty when p is null or not at a string, and cut at size - 1 bytes. A null
// from member can therefore be passed straight in.
static void string_value(const char* p, const char* last, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    out[0] = 0;
    if (!p || p >= last || *p != '"') return;
    for (p++; p < last && *p != '"' && n + 1 < size; p++) {
        char c = *p;
        if (c == '\\') {
            if (p + 1 >= last) {
                out[n++] = c;  // a backslash at the very end stays
                break;
            }
            c = *++p;
            switch (c) {
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            // Control escapes become a space, so the text stays on one line.
            case 't': c = ' '; break;
            case 'u':
                // Needs four more characters before last and no quote among them; otherwise the u
                // is copied as a plain letter.
                if (last - p > 4 && !memchr(p + 1, '"', 4)) {
                    int code = 0;
                    for (int i = 1; i <= 4; i++) {
                        int d = hex_digit(p[i]);
                        // Once a digit is bad the code stays -1, whatever follows.
                        code = d < 0 || code < 0 ? -1 : code * 16 + d;
                    }
                    c = code >= 0 && code < 128 ? static_cast<char>(code) : '?';
                    p += 4;
                }
                break;
            default: break;
            }
        }
        out[n++] = c;
    }
    out[n] = 0;
}

// ---------------------------------------------------------------------------------------
// Release addresses

// 1 when a path segment of the address is "." or "..": such an address could name a
// file outside the release's folder once the server resolves it.
static int has_dot_segment(const char* s) {
    const char* p = strstr(s, "://");
    // Skips the scheme, so the first segment examined is the host.
    p = p ? p + 3 : s;
    // Segments end where the query or fragment begins; dots after that are not path syntax.
    while (*p && *p != '?' && *p != '#') {
        const char* seg = p;
        while (*p && *p != '/' && *p != '?' && *p != '#') p++;
        size_t len = static_cast<size_t>(p - seg);
        if ((len == 1 && seg[0] == '.') || (len == 2 && seg[0] == '.' && seg[1] == '.')) return 1;
        if (*p == '/') p++;
    }
    return 0;
}

// Accepts an address only when it names one file directly in the download folder of this release.
// With tag v1.2 it has to begin with the web base, the repository and /releases/download/v1.2/;
// the same file under v1.3 is refused.
static int release_download(const char* address, const char* tag) {
    char prefix[400];
    int n = snprintf(prefix, sizeof prefix, "%s/%s/releases/download/%s/", g_web_base, QUILL_RELEASE_REPO, tag);
    // A prefix cut short would match more addresses than meant, so it is refused.
    if (n < 0 || n >= static_cast<int>(sizeof prefix)) return 0;
    if (strncasecmp(address, prefix, static_cast<size_t>(n)) != 0) return 0;
    // What follows the prefix has to be a single file name.
    if (strchr(address + n, '/')) return 0;
    // An encoded dot or slash, or a backslash, could turn into path syntax when another program
    // decodes it, so such addresses are refused even though the plain prefix matches.
    if (has_dot_segment(address) || strcasestr(address, "%2e") || strcasestr(address, "%2f") || strchr(address, '\\'))
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// SHA-256

static const uint32_t sha_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n has to be 1 to 31: with 0 the left shift would be by 32, which the language leaves undefined.
static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes one 64-byte block into h in place; the caller supplies full blocks in order.
static void sha256_block(uint32_t h[8], const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = static_cast<uint32_t>(p[4 * i]) << 24 | static_cast<uint32_t>(p[4 * i + 1]) << 16 |
               static_cast<uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working value is called k because h already names the state.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; i++) {
        uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + sha_k[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state chains the blocks, so each result depends on all the data before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

// Hashes the full blocks where they lie, then a padded copy of the remainder; out receives 64
// lower-case digits and a 0.
static void sha256_hex(const uint8_t* data, uint64_t n, char out[65]) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint64_t full = n / 64 * 64;
    for (uint64_t i = 0; i < full; i += 64) sha256_block(h, data + i);
    uint8_t tail[128] = {};
    uint64_t rest = n - full;
    memcpy(tail, data + full, rest);
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length have to fit behind the remainder: 55 + 1 + 8 is
    // exactly 64, while a remainder of 56 needs a second block.
    size_t tail_len = rest < 56 ? 64 : 128;
    uint64_t bits = n * 8;
    // The length is counted in bits and stored with its highest byte first, at the very end of the
    // last block.
    for (int i = 0; i < 8; i++) tail[tail_len - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t i = 0; i < tail_len; i += 64) sha256_block(h, tail + i);
    // Each call writes 8 digits and a 0 that the next call overwrites; the last 0 lands in
    // out[64].
    for (int i = 0; i < 8; i++) snprintf(out + 8 * i, 9, "%08x", h[i]);
}

// ---------------------------------------------------------------------------------------
// The package

static uint32_t rd16(const uint8_t* p) { return p[0] | p[1] << 8; }
static uint32_t rd32(const uint8_t* p) {
    // The top byte is made unsigned before its shift, since as a promoted int a value of 128 or
    // more would reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One member of the package, unpacked and checked against its CRC-32; null when it is
// missing or anything about it is wrong.
static uint8_t* zip_entry(const uint8_t* z, size_t n, const char* name, size_t* out_size) {
    *out_size = 0;
    // The end-of-directory record alone takes 22 bytes.
    if (n < 22) return nullptr;
    size_t eocd = 0;
    int found = 0;
    // That record may be followed by a comment of up to 65535 bytes, so only the tail of the file
    // has to be searched.
    size_t lowest = n > 65558 ? n - 65558 : 0;
    // Searches backwards. The decrement happens in the condition, so the first position tried is n
    // - 22, the last that can hold the whole record.
    for (size_t i = n - 22 + 1; i-- > lowest;) {
        if (rd32(z + i) == 0x06054b50) {
            eocd = i;
            found = 1;
            break;
        }
    }
    if (!found) return nullptr;
    uint32_t count = rd16(z + eocd + 10);
    uint64_t off = rd32(z + eocd + 16);
    size_t name_len = strlen(name);
    for (uint32_t i = 0; i < count; i++) {
        // off > n is tested first because n - off is unsigned and would wrap. The fixed part of a
        // directory entry is 46 bytes.
        if (off > n || n - off < 46 || rd32(z + off) != 0x02014b50) return nullptr;
        const uint8_t* h = z + off;
        uint64_t nl = rd16(h + 28), el = rd16(h + 30), cl = rd16(h + 32);
        if (n - off - 46 < nl + el + cl) return nullptr;
        if (nl == name_len && memcmp(h + 46, name, nl) == 0) {
            uint32_t flags = rd16(h + 8), method = rd16(h + 10), crc = rd32(h + 16);
            uint64_t csize = rd32(h + 20), usize = rd32(h + 24), lo = rd32(h + 42);
            // Flag bit 0 marks an encrypted member. The size limit is applied before anything is
            // allocated.
            if ((flags & 1) || usize > MEMBER_MAX) return nullptr;
            if (lo > n || n - lo < 30 || rd32(z + lo) != 0x04034b50) return nullptr;
            // Name and extra lengths are read again from the local header, because its extra field
            // may differ in length from the directory's.
            uint64_t data = lo + 30 + rd16(z + lo + 26) + rd16(z + lo + 28);
            if (data > n || n - data < csize) return nullptr;
            // An empty member still gets one byte, so null is left to mean failure.
            uint8_t* out = static_cast<uint8_t*>(malloc(usize ? usize : 1));
            if (!out) return nullptr;
            int ok = 0;
            // For a stored member the two sizes have to agree: usize bytes are copied, but only
            // csize were checked against the package.
            if (method == 0 && csize == usize) {
                memcpy(out, z + data, usize);
                ok = 1;
            } else if (method == 8) {
                ok = romzip_inflate(z + data, csize, out, usize);
            }
            // An unknown method leaves ok at 0 and ends here, as does a failed unpacking.
            if (!ok || romzip_crc32(out, usize) != crc) {
                free(out);
                return nullptr;
            }
            *out_size = usize;
            return out;
        }
        off += 46 + nl + el + cl;
    }
    return nullptr;
}

// A Linux program for this machine: a 64-bit little-endian ELF executable (or
// position-independent executable) of this processor.
static int usable_program(const uint8_t* d, size_t n) {
    // 64 bytes is the size of a 64-bit ELF header. The literal is split because the E would
    // otherwise be read as another hex digit of \x7f.
    if (n < 64 || memcmp(d, "\x7f" "ELF", 4) != 0) return 0;
    if (d[4] != 2 || d[5] != 1) return 0;
    uint32_t type = rd16(d + 16);
    return (type == 2 || type == 3) && rd16(d + 18) == k_elf_machine;
}

// The hash of the package's line in a SHA256SUMS text, in lower case; empty when there
// is none.
static void list_hash(const uint8_t* text, uint64_t n, char out[65]) {
    out[0] = 0;
    size_t pkg_len = strlen(k_package);
    const char* p = reinterpret_cast<const char*>(text);
    const char* end = p + n;
    while (p < end) {
        // The last line may lack its newline; it then ends at the end of the text.
        const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* q = p;
        int digits = 0;
        while (q < eol && digits < 64 && hex_digit(*q) >= 0) q++, digits++;
        // Leaves out the carriage return of a CRLF line, which would otherwise become part of the
        // file name.
        const char* line_end = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        // The digit loop stops at 64, so a longer run of hex digits fails here on the missing
        // blank.
        if (digits == 64 && q < line_end && (*q == ' ' || *q == '\t')) {
            const char* r = q;
            while (r < line_end && (*r == ' ' || *r == '\t')) r++;
            // The star is sha256sum's mark for binary mode and not part of the name.
            if (r < line_end && *r == '*') r++;
            if (static_cast<size_t>(line_end - r) == pkg_len && memcmp(r, k_package, pkg_len) == 0) {
                // Lower case lets install compare the result with sha256_hex by plain strcmp.
                for (int i = 0; i < 64; i++) out[i] = static_cast<char>(tolower(static_cast<unsigned char>(p[i])));
                out[64] = 0;
                return;
            }
        }
        p = eol + 1;
    }
}

// ---------------------------------------------------------------------------------------
// Files beside the program

static void sync_folder_of(const char* path) {
    char dir[PATH_CAP];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        snprintf(dir, sizeof dir, ".");
    } else {
        // For a file directly under the root the slash itself is kept, giving "/" instead of an
        // empty name.
        snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash == path ? 1 : slash - path), path);
    }
    // A new or changed name is durable once its folder has been flushed. This is a best effort: a
    // failure is not reported.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes a new file (never through whatever stood at the path) and flushes it to disk.
static int f_write(const char* path, const uint8_t* data, uint64_t length, mode_t mode) {
    // Removing the name first leaves a hard-linked or running file's content alone, and O_EXCL
    // then refuses anything that reappears there.
    unlink(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    uint64_t done = 0;
    int ok = 1;
    while (ok && done < length) {
        size_t piece = static_cast<size_t>(length - done < WRITE_PIECE ? length - done : WRITE_PIECE);
        ssize_t w = write(fd, data + done, piece);
        // A call interrupted by a signal wrote nothing and is simply repeated.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            ok = 0;
        else
            done += static_cast<uint64_t>(w);
    }
    // The mode is set with fchmod because the umask would trim the one given to open. The data is
    // flushed before the caller renames the file into place, so the name does not reach the disk
    // ahead of the content.
    if (ok && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) ok = 0;
    // close can still report a delayed write error, so its result counts too.
    if (close(fd) != 0) ok = 0;
    if (!ok) unlink(path);
    return ok;
}

// Moves `from` over `to` in one step: whoever opens `to` finds the old file or the new one.
static int f_rename(const char* from, const char* to) {
    // Both names lie in the same folder, as a rename in one step needs a single file system.
    if (g_fault && g_fault("rename", from, to)) return 0;
    if (rename(from, to) != 0) return 0;
    sync_folder_of(to);
    return 1;
}

static mode_t mode_of(const char* path, mode_t fallback, mode_t add);

// A copy of a program file, for a file system without hard links.
static int f_copy(const char* from, const char* to) {
    if (g_fault && g_fault("copy", from, to)) return 0;
    int fd = open(from, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    uint8_t* data = nullptr;
    // Only a regular file within the limit is copied; it is held in memory as a whole.
    int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= MEMBER_MAX;
    size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
    if (ok) ok = (data = static_cast<uint8_t*>(malloc(size ? size : 1))) != nullptr;
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // An end before the size from fstat means the file shrank meanwhile, and a partial program
        // must not be kept.
        if (n <= 0) ok = 0;
        else done += static_cast<size_t>(n);
    }
    close(fd);
    if (ok) ok = f_write(to, data, size, mode_of(from, 0755, 0));
    free(data);
    return ok;
}

// Gives the program file a second name, `old`, so that the new one can then replace the
// first name in one rename: no moment leaves the folder without a program under it.
static int keep_as_old(const char* program, const char* old) {
    int linked;
    if (g_fault && g_fault("link", program, old)) {
        // keep_as_old reads errno further down, so a simulated failure has to set it as link
        // would.
        errno = EPERM;  // as a file system without hard links answers
        linked = 0;
    } else {
        linked = link(program, old) == 0;
    }
    if (linked) {
        sync_folder_of(old);
        return 1;
    }
    // EEXIST means something stands at the old name; copying would delete it, as f_write unlinks
    // its target first. Any other link error falls back to a copy.
    return errno != EEXIST && f_copy(program, old);
}

// Permission bits of an existing regular file with add merged in, without set-id and sticky bits.
// The fallback is returned as it is.
static mode_t mode_of(const char* path, mode_t fallback, mode_t add) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return fallback;
    return (st.st_mode & 0777) | add;
}

// ---------------------------------------------------------------------------------------
// The check

static void check() {
    // Fetches the newest release's description, decides whether it can be installed, and ends by
    // setting a state with a message. It runs on a worker, or directly in the self-test.
    char url[600];
    snprintf(url, sizeof url, "%s/repos/%s/releases/latest", g_api_base, QUILL_RELEASE_REPO);
    http_req rq{};
    rq.url = url;
    rq.accept = "application/vnd.github+json";
    rq.user_agent = user_agent();
    rq.timeout_ms = CHECK_TIMEOUT_MS;
    rq.max_size = RELEASE_MAX;
    http_resp rs;
    if (!http_request(&rq, &rs)) {
        // No body is left to free here, since http_request drops it on failure.
        set_state(UPDATER_ERROR, "Could not reach GitHub: %s.", rs.error);
        return;
    }
    if (rs.status != 200) {
        free(rs.body);
        // 404 is the normal answer for a repository without a release, so it is not reported as an
        // error.
        if (rs.status == 404)
            set_state(UPDATER_NO_UPDATE, "GitHub lists no published release of this game yet.");
        else if (rs.status == 403 || rs.status == 429)
            set_state(UPDATER_ERROR, "GitHub is turning away requests from this network for now; try again later.");
        else
            set_state(UPDATER_ERROR, "GitHub answered with status %d.", rs.status);
        return;
    }

    // The scanner works on positions inside this body, so it is freed only after every needed text
    // has been copied out.
    const char* first = reinterpret_cast<const char*>(rs.body);
    const char* last = first + rs.length;
    char tag[64], page[256], published[40];
    const char* assets = member(first, last, "assets");
    string_value(member(first, last, "tag_name"), last, tag, sizeof tag);
    string_value(member(first, last, "html_url"), last, page, sizeof page);
    string_value(member(first, last, "published_at"), last, published, sizeof published);

    char date[40];
    // The first ten characters serve as the date unless the full time below can be read.
    snprintf(date, sizeof date, "%.10s", published);
    int y, mo, d, h, mi, s;
    if (sscanf(published, "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) == 6 && y >= 1970 && mo >= 1 &&
        mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 60) {
        struct tm utc = {};
        utc.tm_year = y - 1900;
        utc.tm_mon = mo - 1;
        utc.tm_mday = d;
        utc.tm_hour = h;
        utc.tm_min = mi;
        utc.tm_sec = s;
        // The published time is UTC; converting it to local time can move the shown date by a day.
        time_t when = timegm(&utc);
        struct tm local;
        if (when != static_cast<time_t>(-1) && localtime_r(&when, &local)) strftime(date, sizeof date, "%Y-%m-%d", &local);
    }

    char pkg_url[512] = "", sums_url[512] = "", digest[80] = "";
    int64_t size = -1;
    if (assets && assets < last && *assets == '[') {
        const char* p = assets + 1;
        for (;;) {
            p = skip_blanks(p, last);
            if (p >= last || *p != '{') break;
            // Bounds the lookups to this one asset, so a member missing here is not taken from the
            // next.
            const char* end = skip_value(p, last);
            const char* size_pos = member(p, end, "size");
            char name[128], state[24];
            string_value(member(p, end, "name"), end, name, sizeof name);
            string_value(member(p, end, "state"), end, state, sizeof state);
            // Passes over an asset whose upload is unfinished; one without a state is accepted.
            if (!state[0] || strcmp(state, "uploaded") == 0) {
                if (strcmp(name, k_package) == 0) {
                    string_value(member(p, end, "browser_download_url"), end, pkg_url, sizeof pkg_url);
                    string_value(member(p, end, "digest"), end, digest, sizeof digest);
                    size = -1;
                    if (size_pos && size_pos < end && isdigit(static_cast<unsigned char>(*size_pos))) {
                        int64_t v = 0;
                        // A number too large for 64 bits sticks at INT64_MAX, which the package
                        // limit below refuses.
                        for (const char* q = size_pos; q < end && isdigit(static_cast<unsigned char>(*q)); q++)
                            v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*q - '0');
                        size = v;
                    }
                } else if (strcmp(name, k_sums) == 0) {
                    string_value(member(p, end, "browser_download_url"), end, sums_url, sizeof sums_url);
                }
            }
            p = skip_blanks(end, last);
            if (p >= last || *p != ',') break;
            p++;
        }
    }
    free(rs.body);

    if (!tag[0]) {
        set_state(UPDATER_ERROR, "GitHub's answer could not be read.");
        return;
    }
    const char* version = tag[0] == 'v' || tag[0] == 'V' ? tag + 1 : tag;
    int newer = compare_versions(tag, build_version());

    // The package counts only with an address under this very tag and a listed size from 1 byte to
    // 64 MiB; install later demands exactly that size.
    int has_package = release_download(pkg_url, tag) && size >= 1 && size <= PACKAGE_MAX;
    int sums_ok = release_download(sums_url, tag);
    // Either source of a hash is enough to offer the install; install compares against both when
    // both name one.
    int has_checksum = strncmp(digest, "sha256:", 7) == 0 || sums_ok;
    int writable = 0;
    if (newer > 0 && has_package && has_checksum && g_exe[0]) {
        // Creating the very file that install will write is the test. Permission bits alone would
        // not show a read-only file system.
        char probe[PATH_CAP];
        snprintf(probe, sizeof probe, "%s.new", g_exe);
        unlink(probe);
        int fd = open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(probe);
            writable = 1;
        }
    }
    int can_install = newer > 0 && has_package && has_checksum && writable;

    {
        // Everything about the release is published in one locked step, so install does not pair
        // one release's address with another's digest.
        std::lock_guard<std::mutex> hold(g_lock);
        snprintf(g_info.version, sizeof g_info.version, "%s", version);
        snprintf(g_info.page, sizeof g_info.page, "%s", page);
        // An address that did not qualify is stored empty, which makes install refuse.
        snprintf(g_url, sizeof g_url, "%s", has_package ? pkg_url : "");
        snprintf(g_sums_url, sizeof g_sums_url, "%s", sums_ok ? sums_url : "");
        snprintf(g_digest, sizeof g_digest, "%s", digest);
        g_info.can_install = can_install;
        g_size = size;
    }

    char folder[sizeof g_exe];
    exe_folder(folder, sizeof folder);
    // The state is set last: updater_install acts on it and needs the fields above in place. The
    // branches run from nothing newer, through what the release lacks, to what this folder lacks.
    if (newer < 0)
        set_state(UPDATER_NO_UPDATE, "This build (%s) is newer than the latest release (%s).",
                  shown_version(build_version()), version);
    else if (newer == 0)
        set_state(UPDATER_NO_UPDATE, "You have the newest version (%s).", version);
    else if (!has_package)
        set_state(UPDATER_AVAILABLE,
                  "Version %s is out (published %s), but it has no package for this system (%s): see %s", version,
                  date, k_package, page);
    else if (!has_checksum)
        set_state(UPDATER_AVAILABLE,
                  "Version %s is out (published %s), but the release gives no SHA-256 checksum for %s, so it is not "
                  "installed from here: see %s",
                  version, date, k_package, page);
    else if (can_install)
        set_state(UPDATER_AVAILABLE,
                  "Version %s is out (published %s). Update now downloads %.1f MB from GitHub, checks it and replaces "
                  "this program (with its README.txt); settings, saves and the ROM stay as they are.",
                  version, date, static_cast<double>(size) / 1048576.0);
    else
        set_state(UPDATER_AVAILABLE,
                  "Version %s is out (published %s), but this program's folder (%.120s) cannot be written: download "
                  "it from %s",
                  version, date, folder, page);
}

// Gives check the signature start_worker expects; the outcome travels through set_state, not
// through the result.
static int check_worker() {
    check();
    return 0;
}

// ---------------------------------------------------------------------------------------
// The install

static int on_progress(void* user, uint64_t got, int64_t total) {
    (void)user;
    // Runs on the worker during the transfer while updater_poll reads the counters on another
    // thread. The narrowing holds because the download is limited to the listed size, at most 64
    // MiB.
    g_got = static_cast<int32_t>(got);
    // Stays 0 while the length is unknown, and updater_poll then leaves its earlier message
    // standing.
    if (total > 0) g_total = static_cast<int32_t>(total);
    // Non-zero ends the download, which http_request reports as cancelled.
    return g_cancel;
}

// Downloads and proves everything in memory before it touches the disk. Returns 1 when the new
// program is in place, or 0 with the reason written.
static int install(char* reason, size_t reason_size) {
    g_kept_old = 0;
    char url[sizeof g_url], sums_url[sizeof g_sums_url], digest[sizeof g_digest];
    int64_t size;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Works on its own copies, so the lock is not held during the downloads.
        memcpy(url, g_url, sizeof url);
        memcpy(sums_url, g_sums_url, sizeof sums_url);
        memcpy(digest, g_digest, sizeof digest);
        size = g_size;
    }
    if (!url[0]) return why(reason, reason_size, "nothing to install");

    char sums_hash[65] = "";
    // A listed checksum file has to be fetched even if GitHub gives a digest as well; failing to
    // get it ends the install.
    if (sums_url[0]) {
        http_req rq{};
        rq.url = sums_url;
        rq.user_agent = user_agent();
        rq.timeout_ms = CHECK_TIMEOUT_MS;
        rq.max_size = SUMS_MAX;
        http_resp rs;
        if (!http_request(&rq, &rs)) return why(reason, reason_size, "the checksum file could not be downloaded: %s", rs.error);
        if (rs.status != 200) {
            free(rs.body);
            return why(reason, reason_size, "the checksum file could not be downloaded (GitHub answered with status %d)",
                       rs.status);
        }
        list_hash(rs.body, rs.length, sums_hash);
        free(rs.body);
    }

    http_req rq{};
    rq.url = url;
    rq.user_agent = user_agent();
    rq.timeout_ms = CHECK_TIMEOUT_MS;
    // The limit is the listed size itself, so a longer answer is cut off during the transfer and a
    // shorter one is caught below.
    rq.max_size = size > 0 ? static_cast<uint64_t>(size) : 1;
    rq.progress = on_progress;
    http_resp rs;
    if (!http_request(&rq, &rs)) return why(reason, reason_size, "the download failed: %s", rs.error);
    g_got = -1;
    if (rs.status != 200) {
        free(rs.body);
        return why(reason, reason_size, "the download failed (GitHub answered with status %d)", rs.status);
    }
    if (static_cast<int64_t>(rs.length) != size) {
        free(rs.body);
        return why(reason, reason_size, "the download was incomplete");
    }

    char hash[65];
    sha256_hex(rs.body, rs.length, hash);
    const char* bad = nullptr;
    // GitHub's digest has to match when listed, and so does the SHA256SUMS line when there is one.
    // Without a digest that line is required: a matching digest with a differing line is refused,
    // and so is a release with neither.
    if (strncmp(digest, "sha256:", 7) == 0) {
        // The length is tested as well, since a comparison of 64 characters would overlook extra
        // ones.
        if (strlen(digest + 7) != 64 || strncasecmp(digest + 7, hash, 64) != 0)
            bad = "the download does not match the SHA-256 GitHub lists for it";
        else if (sums_hash[0] && strcmp(sums_hash, hash) != 0)
            bad = "the download does not match the release's SHA256SUMS";
    } else if (!sums_hash[0]) {
        free(rs.body);
        return why(reason, reason_size, "the release gives no SHA-256 for %s", k_package);
    } else if (strcmp(sums_hash, hash) != 0) {
        bad = "the download does not match the release's SHA256SUMS";
    }
    if (bad) {
        free(rs.body);
        return why(reason, reason_size, "%s", bad);
    }

    char prog_name[64], readme_name[64];
    snprintf(prog_name, sizeof prog_name, "%s/%s", k_folder, k_program);
    snprintf(readme_name, sizeof readme_name, "%s/%s", k_folder, k_readme);
    size_t prog_size = 0, readme_size = 0;
    // Members are unpacked into buffers of their own, so the package can be freed before the files
    // are written. A missing README is tolerated; a missing program is not.
    uint8_t* prog = zip_entry(rs.body, rs.length, prog_name, &prog_size);
    uint8_t* readme = zip_entry(rs.body, rs.length, readme_name, &readme_size);
    free(rs.body);
    if (!prog || !usable_program(prog, prog_size)) {
        free(prog);
        free(readme);
        return why(reason, reason_size, "the package holds no usable %s", k_program);
    }

    char folder[sizeof g_exe], p_new[PATH_CAP], p_old[PATH_CAP], readme_path[PATH_CAP], readme_new[PATH_CAP];
    exe_folder(folder, sizeof folder);
    // The new file is written in the program's own folder, so the final rename stays on one file
    // system.
    snprintf(p_new, sizeof p_new, "%s.new", g_exe);
    snprintf(p_old, sizeof p_old, "%s.old", g_exe);
    snprintf(readme_path, sizeof readme_path, "%s%s", folder, k_readme);
    snprintf(readme_new, sizeof readme_new, "%s%s.new", folder, k_readme);
    int have_readme = readme != nullptr;

    // From the first write on, shutdown waits for the swap to finish or give up.
    g_swap.lock();
    int written = g_exe[0] != 0;
    // Keeps the present program's permissions, but the owner can always read, write and run the
    // new one.
    if (written) written = f_write(p_new, prog, prog_size, mode_of(g_exe, 0755, S_IRWXU));
    if (written && have_readme) written = f_write(readme_new, readme, readme_size, mode_of(readme_path, 0644, 0));
    free(prog);
    free(readme);

    const char* failed = nullptr;
    char text[200];
    if (!written) {
        failed = "the new version could not be written beside this one";
    } else {
        if (g_fault) g_fault("locked", p_new, g_exe);
        // Tested with the lock held: an install that came here after shutdown began gives up
        // before any name changes.
        if (g_cancel) {
            failed = "the program is closing";
        } else {
            // The order limits the damage of a failure. The README goes first, the old program
            // gets its second name next, and the rename over the program comes last; until then
            // the running version stands under its name.
            unlink(p_old);
            if (path_exists(p_old)) {
                snprintf(text, sizeof text, "the previous version (%s.old) is still running", k_program);
                failed = text;
            } else if (have_readme && !f_rename(readme_new, readme_path)) {
                snprintf(text, sizeof text, "%s could not be replaced (is it open in another program?)", k_readme);
                failed = text;
            } else if (!keep_as_old(g_exe, p_old)) {
                failed = "the running program could not be renamed";
            } else if (!f_rename(p_new, g_exe)) {
                // Takes away only the second name; the program is still there under its first.
                unlink(p_old);
                failed = "the new version could not take the program's place";
            }
        }
    }
    if (failed) {
        // Clears whatever was written. A file already renamed is no longer there, and the unlink
        // then does nothing.
        unlink(p_new);
        if (have_readme) unlink(readme_new);
        g_swap.unlock();
        return why(reason, reason_size, "%s", failed);
    }
    g_kept_old = 1;
    g_swap.unlock();
    return 1;
}

static int install_worker() {
    char version[sizeof g_info.version];
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Copied first because set_state takes g_lock itself and must not be called with it held.
        memcpy(version, g_info.version, sizeof version);
    }
    char reason[400];
    if (install(reason, sizeof reason))
        set_state(UPDATER_INSTALLED,
                  "Version %s is installed. Restart now to use it (a game in progress ends), or it starts the next "
                  "time you open the game. The previous version is kept as %s.old.",
                  version, exe_file_name());
    else
        set_state(UPDATER_ERROR, "Version %s was not installed: %s.", version, reason);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Public interface

static int start_worker(int (*entry)()) {
    // The std::thread constructor throws when the system cannot start a thread; that becomes a 0
    // for the caller.
    try {
        std::thread worker([entry] {
            pthread_setname_np(pthread_self(), "update");
            entry();
        });
        // Nobody joins the worker. It reports through g_info, and updater_shutdown waits for its
        // swap through g_swap.
        worker.detach();
        return 1;
    } catch (...) {
        return 0;
    }
}

// An install that moved the program to ".old" before putting the new one in its place
// (as earlier versions did) and was stopped between the two left no program under its
// name. Started as that ".old", or by a name that is gone, the program puts itself back
// under the name, and is that program from then on.
static void restore_program() {
    char name[sizeof g_exe], old[PATH_CAP], part[PATH_CAP];
    snprintf(name, sizeof name, "%s", g_exe);
    size_t n = strlen(name);
    // "/opt/quillport.old" becomes "/opt/quillport". A file called just ".old" is left alone, as
    // nothing would remain of its name.
    if (strlen(exe_file_name()) > 4 && strcmp(name + n - 4, ".old") == 0) name[n - 4] = 0;
    if (path_exists(name)) return;
    snprintf(old, sizeof old, "%s.old", name);
    struct stat st;
    if (stat(old, &st) != 0 || !S_ISREG(st.st_mode)) return;
    snprintf(part, sizeof part, "%s.new", name);
    // link does not replace an existing file, so EEXIST means the name has come back meanwhile,
    // for instance through another start of the program.
    int ok = link(old, name) == 0 || errno == EEXIST;
    if (ok) sync_folder_of(name);
    else ok = f_copy(old, part) && f_rename(part, name);
    if (!ok) {
        fprintf(stderr, "updater: %s is missing and could not be restored from %s.old\n", name, name);
        return;
    }
    fprintf(stderr, "updater: %s was missing; restored it from %s.old\n", name, name);
    // The .new and .old names and the restart are derived from this path, so it has to change too.
    snprintf(g_exe, sizeof g_exe, "%s", name);
}

void updater_startup() {
    find_exe();
    if (!g_exe[0]) return;
    // Comes before the clean-up because it may change the path from which the leftover names are
    // built.
    restore_program();
    char path[PATH_CAP], folder[sizeof g_exe];
    snprintf(path, sizeof path, "%s.new", g_exe);
    // A .new file is the remainder of an install that did not finish. The .old file is left in
    // place.
    if (path_exists(path)) unlink(path);
    exe_folder(folder, sizeof folder);
    snprintf(path, sizeof path, "%s%s.new", folder, k_readme);
    if (path_exists(path)) unlink(path);
}

void updater_check() {
    updater_info now;
    updater_poll(&now);
    // A worker is busy in either state, so a second one is not started beside it.
    if (now.state == UPDATER_CHECKING || now.state == UPDATER_INSTALLING) return;
    // Starts curl before there is a worker. Its result can be ignored, since http_request tries
    // again and reports the failure.
    http_init(nullptr, 0);
    find_exe();
    // Set before the thread starts; afterwards it could overwrite the result of a quick worker.
    set_state(UPDATER_CHECKING, "Asking GitHub for the newest version...");
    if (!start_worker(check_worker)) set_state(UPDATER_ERROR, "Could not start a background thread.");
}

void updater_install() {
    updater_info now;
    updater_poll(&now);
    // Anything but an installable release leaves the call without effect.
    if ((now.state != UPDATER_AVAILABLE && now.state != UPDATER_AVAILABLE2) || !now.can_install) return;
    // Cleared before the state changes, because updater_poll reads the counters as soon as it sees
    // an install.
    g_got = 0;
    g_total = 0;
    set_state(UPDATER_INSTALLING, "Downloading version %.119s...", now.version);
    if (!start_worker(install_worker)) set_state(UPDATER_ERROR, "Could not start a background thread.");
}

// Hands out a copy taken under the lock. During an install the progress text is written into that
// copy only, so the stored message stays as set_state left it.
void updater_poll(updater_info* out) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        *out = g_info;
    }
    if (out->state != UPDATER_INSTALLING) return;
    int32_t got = g_got, total = g_total;
    if (got < 0)
        snprintf(out->message, sizeof out->message, "Checking and installing version %s...", out->version);
    else if (total > 0)
        snprintf(out->message, sizeof out->message, "Downloading version %s: %.1f of %.1f MB...", out->version,
                 got / 1048576.0, total / 1048576.0);
}

const char* updater_version() { return shown_version(build_version()); }

const char* updater_edition() { return k_edition; }

void updater_set_touch(int flag) { (void)flag; }

void updater_shutdown() {
    // Raised before the lock is requested: a running download stops at its next chunk, and an
    // install that already holds g_swap either sees the flag or completes its swap while this call
    // waits. Calling it twice from one thread would block on the lock.
    g_cancel = 1;
    g_swap.lock();  // held until the process ends
}

int updater_restart(char* const* args) {
    find_exe();
    if (!g_exe[0]) return 0;
    // Writes out buffered output first, so it appears ahead of what the new process prints.
    fflush(nullptr);
    // Drops args[0], the program name, and starts whatever file now stands under the path, which
    // is the new version after an install.
    return plat_spawn(g_exe, args && args[0] ? args + 1 : nullptr, nullptr);
}

int updater_selftest(const char* version, char* const* args) {
    // A given version stands in for the build's own, so an update can be offered to any build.
    if (version) snprintf(g_pretend, sizeof g_pretend, "%s", version);
    updater_startup();
    printf("update: this build %s (%s), package %s, repository %s\n", updater_version(), k_edition, k_package,
           QUILL_RELEASE_REPO);
    http_init(nullptr, 0);
    // Called directly instead of through a worker, so the result is complete when the poll
    // follows.
    check();
    updater_info now;
    updater_poll(&now);
    printf("update: %s\n", now.message);
    // Without arguments only the check is made, and finding no update still counts as success. The
    // result is 0 for success and 1 for failure, the reverse of install.
    if (!args) return now.state == UPDATER_ERROR ? 1 : 0;
    if (now.state != UPDATER_AVAILABLE || !now.can_install) return 1;
    char reason[400];
    if (!install(reason, sizeof reason)) {
        printf("update: not installed: %s\n", reason);
        return 1;
    }
    printf("update: installed %s as %s\n", now.version, g_exe);
    fflush(stdout);
    return updater_restart(args) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Test seam

void updater_set_endpoints(const char* api_base, const char* web_base, const char* ca_file) {
    // A null base restores the built-in host.
    snprintf(g_api_base, sizeof g_api_base, "%s", api_base ? api_base : "https://" QUILL_API_HOST);
    snprintf(g_web_base, sizeof g_web_base, "%s", web_base ? web_base : "https://" QUILL_WEB_HOST);
    http_set_ca_file(ca_file);
}

void updater_set_build_version(const char* version) {
    snprintf(g_build, sizeof g_build, "%s", version ? version : "");
    // The user agent contains the version, so the kept text has to be built again.
    g_ua[0] = 0;
}

void updater_set_exe_path(const char* path) {
    // A path that does not fit is no path: cut short it would name another file.
    snprintf(g_exe, sizeof g_exe, "%s", path && strlen(path) < sizeof g_exe ? path : "");
}

void updater_test_reset() {
    {
        // Returns the release data to its starting values. The endpoints, the build version and
        // the program's path stay as the test set them.
        std::lock_guard<std::mutex> hold(g_lock);
        memset(&g_info, 0, sizeof g_info);
        g_url[0] = g_sums_url[0] = g_digest[0] = 0;
        g_size = -1;
    }
    g_cancel = 0;
    g_got = 0;
    g_total = 0;
    g_kept_old = 0;
    g_pretend[0] = 0;
    g_ua[0] = 0;
    g_fault = nullptr;
}

void updater_set_fault_hook(updater_fault_fn fn) { g_fault = fn; }

// Raises the flag alone, without taking g_swap as updater_shutdown does, so a test can go on
// afterwards.
void updater_test_set_cancel(int flag) { g_cancel = flag; }

const char* updater_package_name() { return k_package; }

int updater_test_compare(const char* r, const char* b) { return compare_versions(r, b); }

void updater_test_json_string(const char* json, const char* name, char* out, size_t size) {
    const char* last = json + strlen(json);
    string_value(member(json, last, name), last, out, size);
}

int updater_test_release_download(const char* address, const char* tag) { return release_download(address, tag); }

void updater_test_sha256(const uint8_t* data, size_t size, char out[65]) { sha256_hex(data, size, out); }

uint8_t* updater_test_zip_entry(const uint8_t* zip, size_t size, const char* name, size_t* out_size) {
    // The result is allocated with malloc and belongs to the caller.
    return zip_entry(zip, size, name, out_size);
}
