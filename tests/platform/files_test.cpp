// The platform layer's files: a FIFO, a device or a folder opened for reading, the one
// writer of the player's files, and the temporaries a killed writer leaves.
#include <gtest/gtest.h>
#include "platform/files.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The writer's syscalls in order: "fsync file", "fsync folder <path>", "rename".
static std::vector<std::string> calls;

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        target[n > 0 ? n : 0] = 0;
        calls.push_back(std::string("fsync folder ") + target);
    } else {
        calls.push_back("fsync file");
    }
    return __real_fsync(fd);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
    calls.push_back("rename");
    return __real_rename(from, to);
}
// A full disk: while set, every write of the layer fails as the system's would.
static bool disk_full;
extern "C" ssize_t __real_write(int fd, const void* data, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void* data, size_t n) {
    if (disk_full) {
        errno = ENOSPC;
        return -1;
    }
    return __real_write(fd, data, n);
}

namespace {

struct scratch {
    std::string path;
    scratch() {
        char t[] = "/tmp/quill-plat-XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~scratch() {
        std::string cmd = "rm -rf '" + path + "'";
        if (!path.empty() && system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string operator/(const std::string& n) const { return path + "/" + n; }
};

std::string slurp(const std::string& p) {
    std::string s;
    if (FILE* f = fopen(p.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) s += (char)c;
        fclose(f);
    }
    return s;
}

void put(const std::string& p, const std::string& text) {
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fputs(text.c_str(), f);
    fclose(f);
}

bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// A process id that is certainly gone: a child that has exited and been reaped.
long gone_pid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    int status;
    waitpid(p, &status, 0);
    return (long)p;
}

} // namespace

// A FIFO without a writer: the open returns at once (a blocking open waits for good, so
// the test gives it two seconds and then opens the writing end to set it free).
TEST(PlatFopen, ReadsOnlyPlainFiles) {
    scratch d;
    std::string fifo = d / "dump.nes";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto open_fifo = std::async(std::launch::async, [&] {
        FILE* f = plat_fopen(fifo.c_str(), "rb");
        int err = errno;
        if (f) fclose(f);
        return f ? 0 : err;
    });
    if (open_fifo.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO for reading blocked";
        int w = open(fifo.c_str(), O_WRONLY);
        if (w >= 0) close(w);
    }
    EXPECT_EQ(open_fifo.get(), EINVAL);

    struct { const char* what; std::string path; int err; } refused[] = {
        {"device", "/dev/zero", EINVAL},
        {"folder", d.path, EISDIR},
        {"missing", d / "none.nes", ENOENT},
    };
    for (auto& r : refused) {
        errno = 0;
        EXPECT_EQ(plat_fopen(r.path.c_str(), "rb"), nullptr) << r.what;
        EXPECT_EQ(errno, r.err) << r.what;
    }

    // A plain file reads as before, in blocking mode.
    put(d / "game.nes", "NES");
    FILE* f = plat_fopen((d / "game.nes").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 3u);
    EXPECT_STREQ(buf, "NES");
    fclose(f);
    // Writing is not reading: a new file is made.
    f = plat_fopen((d / "out.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

// The file's bytes are synced before the rename, and the folder after it.
TEST(PlatWriteFileAtomic, SyncsTheFileRenamesAndSyncsTheFolder) {
    scratch d;
    char real[4096];
    ASSERT_NE(realpath(d.path.c_str(), real), nullptr);
    std::string target = d / "quillport.ini";
    put(target, "old");
    calls.clear();
    ASSERT_EQ(plat_write_file_atomic(target.c_str(), "new text", 8), 0);
    EXPECT_EQ(calls, std::vector<std::string>({"fsync file", "rename", std::string("fsync folder ") + real}));
    EXPECT_EQ(slurp(target), "new text");
    EXPECT_FALSE(exists(target + ".tmp" + std::to_string(getpid())));

    // A name without a folder part lives in the current folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(d.path.c_str()), 0);
    calls.clear();
    EXPECT_EQ(plat_write_file_atomic("plain.sav", "x", 1), 0);
    EXPECT_EQ(calls.back(), std::string("fsync folder ") + real);
    ASSERT_EQ(chdir(cwd), 0);
}

// Whatever fails, the old file stays whole and no temporary is left.
TEST(PlatWriteFileAtomic, FailuresKeepTheOldFile) {
    scratch d;
    std::string target = d / "game.state1", tmp = target + ".tmp" + std::to_string(getpid());
    put(target, "old state");
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);  // the temporary name taken by a folder
    EXPECT_EQ(plat_write_file_atomic(target.c_str(), "new", 3), -1);
    EXPECT_EQ(slurp(target), "old state");
    ASSERT_EQ(rmdir(tmp.c_str()), 0);
    disk_full = true;
    EXPECT_EQ(plat_write_file_atomic(target.c_str(), "new", 3), -1);
    disk_full = false;
    EXPECT_EQ(slurp(target), "old state");
    EXPECT_FALSE(exists(tmp));
    EXPECT_EQ(plat_write_file_atomic((d / "no-folder/x.sav").c_str(), "new", 3), -1);
    // A FIFO or a device under the name is never replaced by a file.
    std::string fifo = d / "shot.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(plat_write_file_atomic(fifo.c_str(), "png", 3), -1);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(exists(fifo + ".tmp" + std::to_string(getpid())));
}

// Whatever holds the temporary's name -- a link planted there to another file, the
// leftover of a killed writer that had this process id -- the writer makes a new file of
// its own: the file a link points to is never written, and the player's file gets the
// new bytes. The folder probe's file is made the same way.
TEST(PlatWriteFileAtomic, TheTemporaryIsANewFileNeverALink) {
    scratch d;
    const std::string victim = d / "victim.txt", target = d / "quillport.ini";
    const std::string tmp = target + ".tmp" + std::to_string(getpid()), probe = d / ".write-test";
    struct {
        const char* what;
        std::string name;
        int (*plant)(const char* victim, const char* name);
    } cases[] = {
        {"a link to another file", tmp, [](const char* v, const char* n) { return symlink(v, n); }},
        {"a link to a missing file", tmp, [](const char*, const char* n) { return symlink("/tmp/quill-no-such-file", n); }},
        {"a hard link to another file", tmp, [](const char* v, const char* n) { return link(v, n); }},
        {"a leftover file", tmp, [](const char*, const char* n) { put(n, "half"); return 0; }},
        {"a link at the probe's name", probe, [](const char* v, const char* n) { return symlink(v, n); }},
    };
    for (auto& c : cases) {
        put(victim, "the player's other file");
        put(target, "old");
        ASSERT_EQ(c.plant(victim.c_str(), c.name.c_str()), 0) << c.what;
        if (c.name == probe) {
            EXPECT_EQ(plat_create_new(probe.c_str()), 0) << c.what;
            struct stat st;
            ASSERT_EQ(lstat(probe.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1) << c.what;
            ASSERT_EQ(unlink(probe.c_str()), 0);
        } else {
            EXPECT_EQ(plat_write_file_atomic(target.c_str(), "new settings", 12), 0) << c.what;
            EXPECT_EQ(slurp(target), "new settings") << c.what;
        }
        EXPECT_EQ(slurp(victim), "the player's other file") << c.what;
        EXPECT_FALSE(exists(tmp)) << c.what;
        EXPECT_FALSE(exists("/tmp/quill-no-such-file")) << c.what << ": made through the link";
        unlink("/tmp/quill-no-such-file");
    }
}

// A rename of a player's file syncs the folder that holds the new name, and the one it
// left when the file moved between folders; a rename that fails syncs nothing.
TEST(PlatRename, SyncsTheFoldersAfterTheRename) {
    scratch d;
    char real[4096];
    ASSERT_NE(realpath(d.path.c_str(), real), nullptr);
    const std::string top = real, sub = top + "/saves";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    put(top + "/game.state", "state");
    struct {
        const char* what;
        std::string from, to;
        int result;
        std::vector<std::string> want;
    } cases[] = {
        {"same folder", top + "/game.state", top + "/game.state1", 0, {"rename", "fsync folder " + top}},
        {"another folder", top + "/game.state1", sub + "/game.state1", 0,
         {"rename", "fsync folder " + sub, "fsync folder " + top}},
        {"missing", top + "/none.state", top + "/none.state1", -1, {"rename"}},
    };
    for (auto& c : cases) {
        calls.clear();
        EXPECT_EQ(plat_rename(c.from.c_str(), c.to.c_str()), c.result) << c.what;
        EXPECT_EQ(calls, c.want) << c.what;
    }
    EXPECT_EQ(slurp(sub + "/game.state1"), "state");
}

// The full path, or the path as given when the system has none, or "" when neither fits:
// never a path cut short, which would name another file.
TEST(PlatAbsolutePath, NeverCutsAPathShort) {
    scratch d;
    char real[4096], cwd[4096];
    ASSERT_NE(realpath(d.path.c_str(), real), nullptr);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    put(d / "game.nes", "NES");
    const std::string full = std::string(real) + "/game.nes", missing = d / "none/game.nes";
    const int tight = (int)full.size();   // no room for the full path's NUL
    struct { const char* what; std::string path; int size; std::string want; } cases[] = {
        {"fits", d / "game.nes", 4096, full},
        {"missing file", missing, 4096, missing},
        {"full path too long", "game.nes", tight, "game.nes"},
        {"neither fits", std::string(real) + "/./game.nes", tight, ""},
    };
    ASSERT_EQ(chdir(real), 0);
    for (auto& c : cases) {
        std::vector<char> out((size_t)c.size, 'x');
        plat_absolute_path(c.path.c_str(), out.data(), c.size);
        EXPECT_EQ(std::string(out.data()), c.want) << c.what;
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// Only the writer's own temporaries of processes that are gone go; with a name, only that
// file's.
TEST(PlatRemoveStaleTemps, RemovesOnlyTheDeadWritersTemporaries) {
    scratch d;
    std::string dead = std::to_string(gone_pid()), alive = std::to_string((long)getppid());
    std::string self = std::to_string((long)getpid());
    struct { std::string name; bool any_gone, ini_gone; } files[] = {
        {"quillport.ini.tmp" + dead, true, true},
        {"quillport.ini.tmp" + self, true, true},  // start-up: this process writes nothing yet
        {"quillport.ini.tmp" + alive, false, false},
        {"game.state3.tmp" + dead, true, false},
        {"game.sav.tmp", false, false},
        {".tmp" + dead, false, false},
        {"game.sav.tmp12x", false, false},
        {"notes.txt", false, false},
    };
    for (int pass = 0; pass < 2; pass++) {
        for (auto& f : files) put(d / f.name, "x");
        ASSERT_EQ(mkdir((d / ("folder.tmp" + dead)).c_str(), 0755), 0);
        ASSERT_EQ(symlink(d.path.c_str(), (d / ("link.tmp" + dead)).c_str()), 0);
        int want = 0;
        for (auto& f : files) want += pass ? f.ini_gone : f.any_gone;
        EXPECT_EQ(plat_remove_stale_temps(d.path.c_str(), pass ? "quillport.ini" : nullptr), want);
        for (auto& f : files) EXPECT_EQ(exists(d / f.name), !(pass ? f.ini_gone : f.any_gone)) << f.name;
        EXPECT_TRUE(exists(d / ("folder.tmp" + dead)));
        EXPECT_TRUE(exists(d / ("link.tmp" + dead)));
        std::string clear = "rm -rf '" + d.path + "'/* '" + d.path + "'/.tmp*";
        ASSERT_EQ(system(clear.c_str()), 0);
    }
    EXPECT_EQ(plat_remove_stale_temps((d / "none").c_str(), nullptr), 0);
}
