// The record of recognised files in the data folder: what is put comes back after a restart,
// a file that is not exactly what the program wrote is ignored whole and left alone until
// the next record replaces it.
#include "cart_fixtures.h"
#include "core/digest.h"
#include "dumps/recstore.h"
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives one process-wide record store through its calls and checks the return code, message and
// file that each call leaves behind. Two builders make zero-filled records; the tests put them,
// then close and reopen the store so that what they compare has come from disk. The fixture
// supplies a folder and closes the store after each test, because the store's state outlives the
// fixture object. The damage test appends a correct check line to bad text so that the checks
// behind the checksum are reached, and the concurrency test forks two writers and reads their
// joint file in the parent.
recstore_record game_record(const char* sha, const char* title) {
    recstore_record r = {};
    r.kind = RECSTORE_GAME;
    snprintf(r.sha1_hex, sizeof r.sha1_hex, "%s", sha);
    snprintf(r.masked_hex, sizeof r.masked_hex, "%s", "00112233445566778899aabbccddeeff00112233");
    for (int j = 0; j < 6; j++) r.chip_crc[j] = 0x10203040u * (uint32_t)(j + 1) + 0xF;
    r.operands[0] = 0x28;
    r.operands[1] = 0x18;
    snprintf(r.title, sizeof r.title, "%s", title);
    return r;
}

// Leaves masked_hex, chip_crc and operands zero. The store refuses a remake record with a chip CRC
// set, as the malformed-record test shows.
recstore_record remake_record(const char* sha, int edition, const char* title) {
    recstore_record r = {};
    r.kind = RECSTORE_REMAKE;
    snprintf(r.sha1_hex, sizeof r.sha1_hex, "%s", sha);
    r.edition = edition;
    snprintf(r.title, sizeof r.title, "%s", title);
    return r;
}

const char* const sha_a = "0123456789abcdef0123456789abcdef01234567";
const char* const sha_b = "fedcba9876543210fedcba9876543210fedcba98";

// Compares every byte, including those after each string's terminator, so it relies on the
// builders starting from a zeroed record.
bool same(const recstore_record& a, const recstore_record& b) { return memcmp(&a, &b, sizeof a) == 0; }

std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }

// A body followed by its check line.
bytes with_check(const std::string& body) {
    char line[32];
    // The checksum covers the body alone, not the check line itself. The line is 13 bytes long:
    // "crc ", eight hex digits and the newline.
    snprintf(line, sizeof line, "crc %08x\n", (unsigned)rom_crc32((const uint8_t*)body.data(), body.size()));
    std::string t = body + line;
    return bytes(t.begin(), t.end());
}

struct RecordStore : ::testing::Test {
    temp_dir dir;
    char msg[300] = "";
    std::string file() { return dir / recstore_file_name; }
    // Runs even when an ASSERT has left the test early, so no open store leaks into the next test.
    void TearDown() override { recstore_close(); }
};

TEST_F(RecordStore, RecordsComeBackAfterARestart) {
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    EXPECT_EQ(recstore_count(), 0);
    EXPECT_FALSE(file_exists(file())) << "opening writes nothing";
    recstore_record g = game_record(sha_a, "VS. Quillrun");
    recstore_record v = remake_record(sha_b, 4, "Velmora + Orvendel (USA)");
    ASSERT_EQ(recstore_put(&g, msg, sizeof msg), 0) << msg;
    ASSERT_EQ(recstore_put(&v, msg, sizeof msg), 0) << msg;
    EXPECT_EQ(recstore_path(), file());
    EXPECT_FALSE(file_exists(temp_of(file())));

    recstore_close();
    // The count drops to 0 on close, which proves that the two records found after reopening were
    // read from the file.
    EXPECT_EQ(recstore_count(), 0);
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    ASSERT_EQ(recstore_count(), 2);
    // Records keep the order in which they were put.
    EXPECT_TRUE(same(*recstore_at(0), g));
    EXPECT_TRUE(same(*recstore_at(1), v));
    EXPECT_TRUE(same(*recstore_find(RECSTORE_GAME, sha_a), g));
    EXPECT_EQ(recstore_find(RECSTORE_REMAKE, sha_a), nullptr) << "kinds are apart";
    EXPECT_EQ(recstore_find(RECSTORE_GAME, sha_b), nullptr);

    // The same file again replaces its record: a retitle.
    g.operands[1] = 0x11;
    // The new title is longer than the old one, so it overwrites all of it. A shorter one would
    // leave old bytes after the terminator, which same() would compare too.
    snprintf(g.title, sizeof g.title, "VS. Quillrun (faster timer)");
    ASSERT_EQ(recstore_put(&g, msg, sizeof msg), 0) << msg;
    recstore_close();
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    // Still 2: the put matched on kind and digest and replaced the record instead of adding a
    // third.
    ASSERT_EQ(recstore_count(), 2);
    EXPECT_TRUE(same(*recstore_find(RECSTORE_GAME, sha_a), g));
}

// Anything but what the program wrote: ignored, never trusted in part, the file untouched.
TEST_F(RecordStore, DamagedOrForeignFileIsIgnoredUntilTheNextRecord) {
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0);
    recstore_record g = game_record(sha_a, "VS. Quillrun");
    ASSERT_EQ(recstore_put(&g, msg, sizeof msg), 0);
    const bytes good = read_file(file());
    // Drops the 13-byte check line, leaving the header and the one record.
    const std::string body = text_of(good).substr(0, good.size() - 13);
    bytes flipped = good;
    // Offset 10 is the sixth digest digit, after the five characters of "game ". Flipping its low
    // bit turns '5' into '4', still valid hex, so only the checksum can give the change away.
    flipped[body.find("game ") + 10] ^= 1;
    // Repeats the record line: "game " and the 40 digest digits make 45 characters, and the rest
    // is copied from the original line.
    std::string extra = body + "game " + std::string(sha_a) + body.substr(body.find("game ") + 45);
    std::string upper = body;
    // Replaces the first digest digit, '0', with a hex digit that is valid except for its case.
    upper[body.find("game ") + 5] = 'A';
    // Cases built by with_check() pass the checksum and must fail on their content. The binary
    // case gives its length, 18 characters plus two NULs, because a plain literal would end at the
    // first NUL.
    struct { const char* name; bytes data; const char* why; } cases[] = {
        {"one byte changed", flipped, "its check does not match"},
        {"check line cut off", bytes(good.begin(), good.end() - 13), "check line"},
        {"half written", bytes(good.begin(), good.begin() + good.size() / 2), "check line"},
        {"foreign text", with_check("[settings]\nrom=game.nes\n"), "not this program's"},
        {"another version", with_check("quillport-known 2\n"), "not this program's"},
        {"binary", with_check(std::string("quillport-known 1\n\0\0", 20)), "not a text file"},
        {"record twice", with_check(extra), "twice"},
        {"upper-case digest", with_check(upper), "malformed"},
        {"unknown kind", with_check("quillport-known 1\nsave " + std::string(sha_a) + " - - - 1 x\n"), "malformed"},
        {"too large", bytes(RECSTORE_FILE_MAX + 1, ';'), "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), c.data);
        // Each open follows another without a close, and must also drop whatever the store held
        // before: on the first pass, the record put above.
        EXPECT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), -1);
        EXPECT_NE(strstr(msg, "is ignored"), nullptr) << msg;
        EXPECT_NE(strstr(msg, c.why), nullptr) << msg;
        EXPECT_NE(strstr(msg, file().c_str()), nullptr) << msg;
        EXPECT_EQ(recstore_count(), 0);
        EXPECT_EQ(recstore_find(RECSTORE_GAME, sha_a), nullptr);
        EXPECT_EQ(read_file(file()), c.data) << "an ignored file is left alone";
    }
    // The next record replaces the ignored file with one that holds it alone.
    recstore_record v = remake_record(sha_b, 1, "Velmora (USA)");
    // No reopening is needed: after the failed open the store is empty but still usable, and still
    // tied to the same path.
    ASSERT_EQ(recstore_put(&v, msg, sizeof msg), 0) << msg;
    recstore_close();
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    ASSERT_EQ(recstore_count(), 1);
    EXPECT_TRUE(same(*recstore_at(0), v));
}

TEST_F(RecordStore, MalformedRecordsAndAFullStoreAreRefused) {
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0);
    recstore_record bad_sha = game_record("0123", "VS. Quillrun");
    recstore_record no_title = game_record(sha_a, "");
    // Records are lines of text, so a newline in a title would split one record into two lines.
    recstore_record newline = game_record(sha_a, "VS.\nquillport-known 1");
    recstore_record remake_chips = remake_record(sha_b, 1, "Velmora (USA)");
    remake_chips.chip_crc[2] = 1;
    recstore_record no_edition = remake_record(sha_b, 0, "Velmora (USA)");
    recstore_record no_kind = game_record(sha_a, "VS. Quillrun");
    no_kind.kind = 0;
    // Each record has a single fault and is otherwise well formed, so each refusal tests one rule.
    for (const recstore_record* r : {&bad_sha, &no_title, &newline, &remake_chips, &no_edition, &no_kind}) {
        EXPECT_EQ(recstore_put(r, msg, sizeof msg), -1) << r->title;
        EXPECT_STREQ(msg, "the record is malformed");
    }
    EXPECT_EQ(recstore_count(), 0);
    EXPECT_FALSE(file_exists(file()));

    for (int i = 0; i < RECSTORE_MAX; i++) {
        char sha[41];
        // Pads to 40 lower-case digits: 10 becomes 39 zeros and an "a". None of these equals
        // sha_a, so the extra record below is a new one, not a replacement.
        snprintf(sha, sizeof sha, "%040x", i);
        recstore_record r = game_record(sha, "VS. Quillrun");
        ASSERT_EQ(recstore_put(&r, msg, sizeof msg), 0) << i << ": " << msg;
    }
    recstore_record one_more = game_record(sha_a, "VS. Quillrun");
    EXPECT_EQ(recstore_put(&one_more, msg, sizeof msg), -1);
    EXPECT_STREQ(msg, "the record of known files is full");
    recstore_close();
    ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
    // Also shows that the file of a full store stays within the size that open accepts.
    EXPECT_EQ(recstore_count(), RECSTORE_MAX);
}

// Two instances of the program recording at once, each from the store as it read it at its
// start: every record of both is in the file afterwards, round after round.
TEST_F(RecordStore, TwoInstancesWritingAtOnceLoseNoRecord) {
    const int rounds = 10, each = 10;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round must start without a file. The result is ignored because the first round has
        // none to remove.
        remove(file().c_str());
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; k++) {
            kids[k] = fork();
            ASSERT_GE(kids[k], 0);
            if (kids[k] == 0) {
                // Each opens the empty store first, then waits for the other to start.
                char m[300];
                if (recstore_open(dir.path.c_str(), m, sizeof m) != 0) _exit(2);
                // The child must drop its own copy of the write end, or its read below would never
                // see end of file.
                close(go[1]);
                char c;
                // Blocks until every write end is closed, then returns 0. Only a negative result
                // is an error.
                if (read(go[0], &c, 1) < 0) _exit(3);
                for (int i = 0; i < each; i++) {
                    char sha[41];
                    // The first two digits name the child, so the digests never collide: child 1,
                    // record 9 gives "01", 37 zeros and "9".
                    snprintf(sha, sizeof sha, "%02x%038x", k, i);
                    recstore_record r = game_record(sha, "VS. Quillrun");
                    if (recstore_put(&r, m, sizeof m) != 0) _exit(4);
                }
                // Ends the child here, without the destructors and exit handlers it inherited from
                // the test process. The codes 2, 3 and 4 above tell the parent which step failed.
                _exit(0);
            }
        }
        close(go[0]);
        close(go[1]);  // both start as the pipe closes
        for (pid_t kid : kids) {
            int status = 0;
            ASSERT_EQ(waitpid(kid, &status, 0), kid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        ASSERT_EQ(recstore_open(dir.path.c_str(), msg, sizeof msg), 0) << msg;
        EXPECT_EQ(recstore_count(), 2 * each);
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < each; i++) {
                char sha[41];
                snprintf(sha, sizeof sha, "%02x%038x", k, i);
                EXPECT_NE(recstore_find(RECSTORE_GAME, sha), nullptr) << sha;
            }
        // The next round's children are forked from this process, so they must not inherit an open
        // store.
        recstore_close();
    }
}

TEST_F(RecordStore, UnwritableFolderKeepsTheRecordForThisRun) {
    std::string gone = dir / "no such folder";
    ASSERT_EQ(recstore_open(gone.c_str(), msg, sizeof msg), 0) << "nothing there yet";
    recstore_record g = game_record(sha_a, "VS. Quillrun");
    // Here -1 means only that the file was not written. Unlike a malformed record, this one stays
    // in memory and can be found.
    EXPECT_EQ(recstore_put(&g, msg, sizeof msg), -1);
    EXPECT_NE(strstr(msg, "could not write"), nullptr) << msg;
    EXPECT_NE(recstore_find(RECSTORE_GAME, sha_a), nullptr);

    // In memory only: nothing is read or written anywhere.
    ASSERT_EQ(recstore_open(nullptr, msg, sizeof msg), 0);
    EXPECT_STREQ(recstore_path(), "");
    EXPECT_EQ(recstore_put(&g, msg, sizeof msg), 0);
    EXPECT_EQ(recstore_count(), 1);
}

}  // namespace
