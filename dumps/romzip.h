// Zip archives held wholly in memory: directory listing, stored and deflated members
// with CRC-32 checks, a picker driven by a judge function, a raw DEFLATE decoder, and the
// assembly of the arcade board's chip set into an iNES image. Writes nothing, opens no
// files, keeps no shared state (the updater uses it from its own thread).
#pragma once
#include <cstddef>
#include <cstdint>

// One central-directory record.
struct zip_member {
    uint16_t flags;              // bit 0: encrypted
    uint16_t method;             // 0 stored, 8 deflated
    uint32_t crc32;              // of the uncompressed data
    uint64_t comp_size;
    uint64_t size;               // uncompressed
    uint64_t local_offset;       // of the local header
    uint64_t name_len;
    const uint8_t* name;         // into the archive, not NUL-ended
};

// Judge of one unpacked member: name (NUL-ended, at most 259 bytes), data, size, user
// pointer. 2 take it now, 1 acceptable (the first becomes the candidate), 0 reject.
typedef int (*zip_judge_fn)(const char* name, const uint8_t* data, size_t size, void* user);

// A walk over the central directory, one record after the other.
struct zip_dir {
    const uint8_t* data;
    size_t size;
    uint64_t count;              // entries the end record declares
    uint64_t pos;                // offset of the next record
    uint64_t index;              // number of the next record
};

int romzip_is_zip(const uint8_t* data, size_t size);
// Record number index (from 0, directory order): 1 and its name (truncated to name_cap - 1
// bytes, NUL-ended) and uncompressed size, or 0 when there is no such record. Listing
// 0, 1, 2, ... in turn costs one directory step per call.
int romzip_entry(const uint8_t* data, size_t size, int index, char* name_out, size_t name_cap, uint64_t* size_out);
// 0 with a new buffer (the caller frees it) holding the chosen member; -1 no end record,
// -2 nothing chosen, -3 nothing chosen and an eligible member failed to unpack,
// ZIP_PICK_TOO_MUCH the archive asked for more unpacking than ZIP_PICK_BUDGET.
int romzip_pick(const uint8_t* data, size_t size, uint64_t min_size, uint64_t max_size, zip_judge_fn judge, void* user,
                uint8_t** out_data, size_t* out_size);
// Raw DEFLATE into exactly output_size bytes: 1, else 0.
int romzip_inflate(const uint8_t* input, size_t input_size, uint8_t* output, size_t output_size);
uint32_t romzip_crc32(const uint8_t* data, uint64_t len);

// The arcade set: the chips of one or two archives (the user's first) by the CRC-32 rows of
// the identity table, trying row `variant` first. 0 with a new 49,168-byte iNES image (the
// caller frees it) and the row that matched; -1 no archive or the first has no end record;
// -2 bad variant or no set.
int romzip_vs_set(const uint8_t* const* archives, const size_t* sizes, int count, int variant, uint8_t** out_image,
                  size_t* out_size, int* out_variant);

// Module internals, open to the set assembly and the tests.
int find_eocd(const uint8_t* data, size_t size, uint64_t* out_offset);
int zip_dir_open(zip_dir* dir, const uint8_t* data, size_t size);
int zip_dir_next(zip_dir* dir, zip_member* out);
int zip_entry(const uint8_t* data, size_t size, int index, zip_member* out);
// Unpacks a member into out (room for member->size bytes) and checks its CRC-32: 1 or 0.
int zip_read(const uint8_t* data, size_t size, const zip_member* member, uint8_t* out);
int inflate_raw(const uint8_t* input, size_t input_size, uint8_t* output, size_t output_size);

enum { VS_SET_IMAGE_SIZE = 16 + 6 * 8192 };
// The NES 2.0 header of the assembled image: board 99, VS. System, VS. PPU type 5.
extern const uint8_t romzip_vs_set_header[16];

// The work one pick may do, so that a small archive cannot keep a load busy for minutes:
// bytes unpacked (every member unpacked or tried is charged its size and a fixed cost for
// its record and buffer); a member is unpacked once however many records name it.
enum : uint64_t { ZIP_PICK_BUDGET = 16u << 20, ZIP_PICK_ENTRY_COST = 128 };
enum { ZIP_PICK_TOO_MUCH = -4 };
// Bytes the set assembly may unpack: its twelve chip reads at most, with room to spare.
enum : uint64_t { ZIP_SET_BUDGET = 1u << 20 };
