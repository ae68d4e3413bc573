// The zip reader on archives written at test time.
#include "cart_fixtures.h"
#include "dumps/romzip.h"
#include "zip_bomb.h"
#include <cstring>

namespace {

struct judge_log {
    std::vector<std::string> names;
    std::vector<size_t> sizes;
    std::vector<int> verdicts;   // what to answer, in call order (1 when it runs out)
};

int logging_judge(const char* name, const uint8_t*, size_t size, void* user) {
    judge_log* log = (judge_log*)user;
    size_t n = log->names.size();
    log->names.push_back(name);
    log->sizes.push_back(size);
    return n < log->verdicts.size() ? log->verdicts[n] : 1;
}

int pick(const bytes& zip, judge_log* log, bytes* out = nullptr, uint64_t min_size = 1, uint64_t max_size = 1 << 24) {
    uint8_t* data = nullptr;
    size_t size = 0;
    int r = romzip_pick(zip.data(), zip.size(), min_size, max_size, logging_judge, log, &data, &size);
    if (r == 0 && out) *out = bytes(data, data + size);
    if (r == 0) free(data);
    return r;
}

} // namespace

TEST(Zip, StoredDeflatedAndDescriptorMembersRead) {
    REQUIRE_PYTHON();
    temp_dir dir;
    bytes a = pattern_bytes(20000, 1), b = pattern_bytes(30000, 2), c = bytes(9000, 'z');
    for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)"arcade"[i % 6] ^ (uint8_t)(i >> 12);
    std::vector<zip_member_desc> members = {
        {"stored.bin", a, 0}, {"dynamic.bin", b, 8, "default"}, {"fixed.bin", c, 8, "fixed"},
        {"descriptor.bin", b, 8, "default", 0, true}, {"stored-descriptor.bin", a, 0, "default", 0, true},
    };
    make_zip(dir, dir / "ours.zip", members);
    make_zip(dir, dir / "python.zip", {{"p/stored", a, 0}, {"p/deflated", b, 8}}, 0, 0, true);
    for (const char* file : {"ours.zip", "python.zip"}) {
        bytes zip = read_file(dir / file);
        ASSERT_EQ(romzip_is_zip(zip.data(), zip.size()), 1);
        for (int i = 0;; i++) {
            char name[64];
            uint64_t size = 0;
            if (!romzip_entry(zip.data(), zip.size(), i, name, sizeof name, &size)) break;
            zip_member m;
            ASSERT_EQ(zip_entry(zip.data(), zip.size(), i, &m), 1);
            EXPECT_EQ(m.size, size);
            bytes out(size);
            EXPECT_EQ(zip_read(zip.data(), zip.size(), &m, out.data()), 1) << file << " " << name;
            const bytes& want = strstr(name, "stored") ? a : strstr(name, "fixed") ? c : b;
            EXPECT_EQ(out, want) << file << " " << name;
        }
    }
    bytes python = read_file(dir / "python.zip");
    char name[64];
    EXPECT_EQ(romzip_entry(python.data(), python.size(), 1, name, sizeof name, nullptr), 1);
    EXPECT_STREQ(name, "p/deflated");
    EXPECT_EQ(romzip_entry(python.data(), python.size(), 2, name, sizeof name, nullptr), 0);
}

TEST(Zip, EndRecordSearchLimit) {
    REQUIRE_PYTHON();
    temp_dir dir;
    bytes a = pattern_bytes(100);
    judge_log log;
    make_zip(dir, dir / "comment.zip", {{"a", a}}, 65535);
    EXPECT_EQ(pick(read_file(dir / "comment.zip"), &log), 0);
    // Bytes after the end record: the search reaches 65,536 of them (one beyond the
    // longest comment), not 65,537.
    make_zip(dir, dir / "near.zip", {{"a", a}}, 0, 65536);
    EXPECT_EQ(pick(read_file(dir / "near.zip"), &log), 0);
    make_zip(dir, dir / "far.zip", {{"a", a}}, 0, 65537);
    EXPECT_EQ(pick(read_file(dir / "far.zip"), &log), -1);
    bytes tiny = {'P', 'K', 5, 6};
    EXPECT_EQ(pick(tiny, &log), -1);
    EXPECT_EQ(romzip_is_zip(tiny.data(), 3), 0);
}

TEST(Zip, UnpackableMembersGiveMinusThreeInWindowMinusTwoOutside) {
    REQUIRE_PYTHON();
    temp_dir dir;
    bytes a = pattern_bytes(4000);
    struct { zip_member_desc m; } cases[] = {
        {{"encrypted", a, 0, "default", 1}},
        {{"bzip2", a, 12}},
        {{"badcrc", a, 8, "default", 0, false, true}},
        {{"stored-sizes-differ", a, 0, "default", 0, false, false, -1}},
        {{"deflate-too-short", a, 8, "default", 0, false, false, -20}},
    };
    for (auto& c : cases) {
        make_zip(dir, dir / "u.zip", {c.m});
        bytes zip = read_file(dir / "u.zip");
        judge_log log;
        EXPECT_EQ(pick(zip, &log, nullptr, 1000, 5000), -3) << c.m.name;
        EXPECT_EQ(pick(zip, &log, nullptr, 5000, 9000), -2) << c.m.name;
        EXPECT_TRUE(log.names.empty()) << c.m.name;
    }
}

TEST(Zip, PickOrderAndJudgeVerdicts) {
    REQUIRE_PYTHON();
    temp_dir dir;
    bytes a = pattern_bytes(300, 1), b = pattern_bytes(400, 2), c = pattern_bytes(500, 3);
    make_zip(dir, dir / "p.zip", {{"empty", {}}, {"../../a.nes", a}, {"b", b, 8}, {"c", c}});
    bytes zip = read_file(dir / "p.zip"), out;
    {
        judge_log log;  // two acceptable: the first in directory order
        log.verdicts = {1, 1, 1};
        EXPECT_EQ(pick(zip, &log, &out), 0);
        EXPECT_EQ(out, a);
        // The empty member is never offered; names reach the judge as they are stored.
        EXPECT_EQ(log.names, std::vector<std::string>({"../../a.nes", "b", "c"}));
    }
    {
        judge_log log;  // a later 2 wins over an earlier candidate and ends the walk
        log.verdicts = {1, 2, 1};
        EXPECT_EQ(pick(zip, &log, &out), 0);
        EXPECT_EQ(out, b);
        EXPECT_EQ(log.names.size(), 2u);
    }
    {
        judge_log log;  // everything rejected
        log.verdicts = {0, 0, 0};
        EXPECT_EQ(pick(zip, &log), -2);
    }
    {
        judge_log log;  // the size window
        EXPECT_EQ(pick(zip, &log, &out, 350, 450), 0);
        EXPECT_EQ(out, b);
        EXPECT_EQ(log.sizes, std::vector<size_t>({400}));
    }
}

TEST(Zip, EntryNameTruncation) {
    REQUIRE_PYTHON();
    temp_dir dir;
    make_zip(dir, dir / "n.zip", {{"a-long-member-name.nes", pattern_bytes(10)}});
    bytes zip = read_file(dir / "n.zip");
    char name[8];
    memset(name, 'x', sizeof name);
    uint64_t size = 0;
    ASSERT_EQ(romzip_entry(zip.data(), zip.size(), 0, name, sizeof name, &size), 1);
    EXPECT_STREQ(name, "a-long-");
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(romzip_entry(zip.data(), zip.size(), 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(romzip_entry(zip.data(), zip.size(), -1, name, sizeof name, nullptr), 0);
}

// An archive of 65,535 members, written here: one walk over the directory, not one per member.
TEST(Zip, SixtyFiveThousandEntriesAreWalkedOnce) {
    bytes zip, central;
    const int count = 65535;
    auto put16 = [](bytes& b, uint32_t v) { b.push_back((uint8_t)v); b.push_back((uint8_t)(v >> 8)); };
    auto put32 = [&](bytes& b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); };
    for (int i = 0; i < count; i++) {
        uint8_t byte = (uint8_t)i;
        uint32_t crc = romzip_crc32(&byte, 1);
        char name[8];
        snprintf(name, sizeof name, "%05d", i);
        uint32_t off = (uint32_t)zip.size();
        put32(zip, 0x04034B50); put16(zip, 20); put16(zip, 0); put16(zip, 0); put32(zip, 0);
        put32(zip, crc); put32(zip, 1); put32(zip, 1); put16(zip, 5); put16(zip, 0);
        zip.insert(zip.end(), name, name + 5);
        zip.push_back(byte);
        put32(central, 0x02014B50); put16(central, 20); put16(central, 20); put16(central, 0); put16(central, 0);
        put32(central, 0); put32(central, crc); put32(central, 1); put32(central, 1); put16(central, 5);
        put16(central, 0); put16(central, 0); put16(central, 0); put16(central, 0); put32(central, 0); put32(central, off);
        central.insert(central.end(), name, name + 5);
    }
    uint32_t cd = (uint32_t)zip.size();
    zip.insert(zip.end(), central.begin(), central.end());
    put32(zip, 0x06054B50); put16(zip, 0); put16(zip, 0); put16(zip, count); put16(zip, count);
    put32(zip, (uint32_t)central.size()); put32(zip, cd); put16(zip, 0);

    // Each walk reads the directory once, record after record: a record already read may
    // be spoiled halfway through and the walk still reaches the last one (a walk that went
    // back to the start for each member, quadratic in the members, stops at the spoiled
    // record). How long the walks take is zip_bomb_bench's figure, not a limit here.
    struct spoiling_log {
        judge_log log;
        uint8_t* first_record;
    } spoil{{}, zip.data() + cd};
    spoil.log.verdicts.assign(count, 0);
    auto spoiling_judge = [](const char* name, const uint8_t* data, size_t size, void* user) {
        spoiling_log* s = (spoiling_log*)user;
        if (s->log.names.size() == 1000) s->first_record[0] ^= 0xFF;
        return logging_judge(name, data, size, &s->log);
    };
    uint8_t* picked = nullptr;
    size_t picked_size = 0;
    EXPECT_EQ(romzip_pick(zip.data(), zip.size(), 1, 1 << 24, spoiling_judge, &spoil, &picked, &picked_size), -2);
    EXPECT_EQ(spoil.log.names.size(), (size_t)count);
    EXPECT_EQ(spoil.log.names.back(), "65534");
    zip[cd] ^= 0xFF;
    int listed = 0;
    char name[8];
    while (romzip_entry(zip.data(), zip.size(), listed, name, sizeof name, nullptr))
        if (++listed == 1000) zip[cd] ^= 0xFF;
    EXPECT_EQ(listed, count);
    EXPECT_STREQ(name, "65534");
    zip[cd] ^= 0xFF;
    // Listing from the middle, and going back, still gives the right records.
    ASSERT_EQ(romzip_entry(zip.data(), zip.size(), 40000, name, sizeof name, nullptr), 1);
    EXPECT_STREQ(name, "40000");
    ASSERT_EQ(romzip_entry(zip.data(), zip.size(), 12, name, sizeof name, nullptr), 1);
    EXPECT_STREQ(name, "00012");
    ASSERT_EQ(romzip_entry(zip.data(), zip.size(), 13, name, sizeof name, nullptr), 1);
    EXPECT_STREQ(name, "00013");
}

// Hand-broken directories: listing stops, nothing is read outside the buffer.
TEST(Zip, MalformedDirectoryStopsListing) {
    REQUIRE_PYTHON();
    temp_dir dir;
    make_zip(dir, dir / "m.zip", {{"a", pattern_bytes(50)}, {"b", pattern_bytes(60)}});
    bytes good = read_file(dir / "m.zip");
    size_t eocd = good.size() - 22;
    uint32_t cd = good[eocd + 16] | good[eocd + 17] << 8;
    zip_member m;
    {
        bytes z = good;  // directory offset beyond the archive
        z[eocd + 16] = 0xFF; z[eocd + 17] = 0xFF; z[eocd + 18] = 0xFF;
        EXPECT_EQ(zip_entry(z.data(), z.size(), 0, &m), 0);
    }
    {
        bytes z = good;  // a name running past the end
        z[cd + 28] = 0xFF; z[cd + 29] = 0xFF;
        EXPECT_EQ(zip_entry(z.data(), z.size(), 0, &m), 0);
    }
    {
        bytes z = good;  // the entry count ends the walk
        z[eocd + 10] = 1; z[eocd + 11] = 0;
        EXPECT_EQ(zip_entry(z.data(), z.size(), 0, &m), 1);
        EXPECT_EQ(zip_entry(z.data(), z.size(), 1, &m), 0);
    }
    {
        bytes z = good;  // a local header offset beyond the archive
        ASSERT_EQ(zip_entry(z.data(), z.size(), 0, &m), 1);
        m.local_offset = z.size() - 10;
        bytes out(m.size);
        EXPECT_EQ(zip_read(z.data(), z.size(), &m, out.data()), 0);
        m.local_offset = 0;
        m.comp_size = z.size();  // compressed size beyond what remains
        EXPECT_EQ(zip_read(z.data(), z.size(), &m, out.data()), 0);
    }
}

// Zips whose directory asks for far more unpacking than their own size. Each judge answers
// 2 from its second call on, so a picker that judges a member twice ends at once with the
// wrong pick instead of unpacking gigabytes before the test can fail.
namespace {

struct bomb_judge {
    int calls = 0;
    uint64_t bytes = 0;
    int first_verdict = 1;
};

int counting_judge(const char*, const uint8_t*, size_t size, void* user) {
    bomb_judge* j = (bomb_judge*)user;
    j->bytes += size;
    return j->calls++ == 0 ? j->first_verdict : 2;
}

int pick_bomb(const bytes& zip, bomb_judge* j, uint64_t min_size, uint64_t max_size, size_t* out_size = nullptr) {
    uint8_t* data = nullptr;
    size_t size = 0;
    int r = romzip_pick(zip.data(), zip.size(), min_size, max_size, counting_judge, j, &data, &size);
    if (r == 0) free(data);
    if (out_size) *out_size = size;
    return r;
}

} // namespace

// The review's zip: 65,535 entries of one 1 MiB member (about 3 MB), and local headers at
// distinct offsets whose extra fields lead to one stream: the member is judged once.
TEST(ZipBomb, OneMemberBehindManyEntriesIsJudgedOnce) {
    zipbomb::member m = zipbomb::make_member({'N', 'E', 'S', 0x1A, 64}, 0, 1u << 20);
    bytes wide = zipbomb::one_member_many_entries(m, 65535);
    EXPECT_LT(wide.size(), 4u << 20);
    bytes headers = zipbomb::many_headers_one_stream(m, 2000);
    for (const bytes* zip : {&wide, &headers}) {
        bomb_judge j;
        size_t got = 0;
        EXPECT_EQ(pick_bomb(*zip, &j, 1, 2u << 20, &got), 0);
        EXPECT_EQ(j.calls, 1);
        EXPECT_EQ(got, m.size);
    }
}

// Members of their own, each a 1 MiB run: the pick stops once its unpacking budget is
// spent and says so, whether the members are rejected or fail to unpack; inside the
// budget the same members are all judged.
TEST(ZipBomb, DistinctMembersStopAtTheUnpackingBudget) {
    auto run_of = [](uint32_t i) { return zipbomb::make_member({(uint8_t)i, (uint8_t)(i >> 8)}, 0, 1u << 20); };
    bytes many = zipbomb::many_members(400, run_of);  // 400 MiB unpacked from about 2.6 MB
    bytes bad_crc = many;
    for (size_t off = 0; off + 46 < bad_crc.size(); off++)
        if (bad_crc[off] == 0x50 && bad_crc[off + 1] == 0x4B && bad_crc[off + 2] == 1 && bad_crc[off + 3] == 2)
            bad_crc[off + 16] ^= 0xFF;  // every directory CRC-32 wrong
    bytes few = zipbomb::many_members(8, run_of);
    const int fit = (int)(ZIP_PICK_BUDGET / ((1u << 20) + 2 + ZIP_PICK_ENTRY_COST));
    struct { const char* what; const bytes* zip; int result, judged; } cases[] = {
        {"rejected", &many, ZIP_PICK_TOO_MUCH, fit},
        {"failing", &bad_crc, ZIP_PICK_TOO_MUCH, 0},
        {"within", &few, -2, 8},
    };
    for (auto& c : cases) {
        judge_log log;
        log.verdicts.assign(400, 0);
        EXPECT_EQ(pick(*c.zip, &log, nullptr, 1, 2u << 20), c.result) << c.what;
        EXPECT_EQ((int)log.names.size(), c.judged) << c.what;
    }
}
