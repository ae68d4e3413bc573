// Download, verification and the swap beside a scratch program, the restart and the
// shutdown.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "long_path.h"
#include "release_fixture.h"
#include "updater/updater_test.h"

namespace {

// Installs a served release over a scratch program and checks the files and the message left
// behind, for success and for failure. serve() publishes the release listing, an optional checksum
// file and the package; run_check must then read the listing before run_install downloads,
// verifies and swaps. A hook called at the steps of the swap lets a test refuse a step, cancel or
// start a shutdown at an exact moment. The hook and the globals it reads belong to the whole
// process, so the tests clear those flags right after the install they steer.
const std::string k_tag = "v1.4.0";

// What the release offers for its package.
struct offer {
    // serve() knows only "good" and puts other text into the listing unchanged. Markers such as
    // "CAPS" and "DIGEST63" have to be replaced by the test first, because the real hash exists
    // only once the package is built.
    std::string digest = "good";        // "good", or the digest text as given ("" none)
    // No value means the release lists no checksum file at all. A value with a status of 404 means
    // the file is listed but can't be fetched.
    std::optional<std::string> sums;    // the SHA256SUMS body; "{hash}" and "{name}" filled in
    int sums_status = 200;
    std::string size;                   // the asset's size; empty: the package's own
    route package;                      // how the package is served
    std::string redirect;               // "https" or "http": the package moved to a CDN
};

// The search restarts from the front after each replacement, so repeated markers are all filled
// in. It ends because no value contains its own marker.
std::string fill(std::string s, const std::string& hash) {
    std::string caps = hash;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : caps) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{hash}", hash},
                                     std::pair<std::string, std::string>{"{HASH}", caps},
                                     std::pair<std::string, std::string>{"{name}", updater_package_name()}}) {
        for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    }
    return s;
}

class Install : public UpdaterCase {
  protected:
    // Takes the offer by value because it completes the package route in its own copy. Returns the
    // package's hash in lower case.
    std::string serve(const std::string& pkg, offer o = {}) {
        const std::string name = updater_package_name();
        const std::string hash = sha256_of(pkg);
        std::string pkg_file = folder + "served.zip";
        write_file(pkg_file, pkg);
        asset a{name, "", o.digest == "good" ? "sha256:" + hash : o.digest, "uploaded",
                o.size.empty() ? std::to_string(pkg.size()) : o.size};
        std::vector<asset> assets{a};
        std::map<std::string, route> routes;
        const std::string dir = "/" QUILL_RELEASE_REPO "/releases/download/" + k_tag + "/";
        if (o.sums) {
            // The listed size is 100 whatever the body weighs. A checksum body of more than 150
            // bytes is among the accepted forms, so the updater must not hold the file to this
            // number.
            assets.push_back({"SHA256SUMS", "", "", "uploaded", "100"});
            route s;
            s.status = o.sums_status;
            s.body = fill(*o.sums, hash);
            routes[dir + "SHA256SUMS"] = s;
        }
        route latest;
        latest.body = release_json(k_tag, assets);
        routes[latest_path()] = latest;
        // The pauses, cuts and status set in the offer stay in force; only the content comes from
        // the file just written.
        o.package.body_file = pkg_file;
        if (!o.redirect.empty()) {
            route moved;
            moved.status = 302;
            // The http target points at port 1, but the expected error names the scheme and not a
            // refused connection, so the client has to stop before it connects.
            moved.headers["Location"] = (o.redirect == "https" ? base_url(g_env.port) : "http://127.0.0.1:1") + "/cdn/p.zip";
            routes[dir + name] = moved;
            // After a redirect the offer's route, with its pauses or cuts, sits at the new
            // address, and the listed address only answers 302.
            routes["/cdn/p.zip"] = o.package;
        } else {
            routes[dir + name] = o.package;
        }
        set_routes(routes);
        return hash;
    }
    // State 3 with can_install set is the result an install builds on. The checks are EXPECT
    // because ASSERT works only in functions that return void.
    updater_info check_then_install() {
        updater_info info = run_check();
        EXPECT_EQ(info.state, 3) << info.message;
        EXPECT_EQ(info.can_install, 1) << info.message;
        return run_install();
    }
    // A caller passes readme when the package has none and the old text must stay. An ASSERT that
    // fails in here leaves only this helper, and the calling test goes on.
    void expect_installed(const updater_info& info, const std::string& readme = "new readme\n") {
        EXPECT_EQ(info.state, 6);
        EXPECT_STREQ(info.message,
                     "Version 1.4.0 is installed. Restart now to use it (a game in progress ends), or it starts the "
                     "next time you open the game. The previous version is kept as quillport.old.");
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binaries.
        EXPECT_TRUE(read_file(exe) == program_bytes("NEW")) << "the program was not replaced";
        EXPECT_TRUE(read_file(exe + ".old") == old_program) << "the old program was not kept";
        EXPECT_EQ(read_file(folder + "README.txt"), readme);
        EXPECT_FALSE(file_exists(exe + ".new"));
        EXPECT_FALSE(file_exists(folder + "README.txt.new"));
        struct stat st;
        ASSERT_EQ(stat(exe.c_str(), &st), 0);
        // The file written beside the program needs the execute bits before it takes the program's
        // place, or the restart could not start it.
        EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
    std::string pkg_path() { return "/" QUILL_RELEASE_REPO "/releases/download/" + k_tag + "/" + updater_package_name(); }
    std::string sums_path() { return "/" QUILL_RELEASE_REPO "/releases/download/" + k_tag + "/SHA256SUMS"; }
};

// Turns a valid program into one the updater must refuse by changing a single header byte. In an
// ELF header byte 4 is the class, where 1 means 32-bit, and byte 18 begins the machine number. The
// offset must lie inside the program.
std::string elf_with(size_t at, char value) {
    std::string p = program_bytes("NEW");
    p[at] = value;
    return p;
}

TEST_F(Install, ReplacesTheProgramAndReadmeWhenTheDigestMatches) {
    serve(make_zip(good_files()));
    expect_installed(check_then_install());
    // A release with only a digest never asks for a checksum file.
    EXPECT_EQ(request_log(), (std::vector<std::string>{latest_path(), pkg_path()}));
}

// A program folder of any length the system takes: the install replaces the program there
// and keeps the old one beside it.
std::string g_long_folder;

// Should the updater lose the long path, it must not replace any other program (the test's).
int only_in_the_long_folder(const char*, const char*, const char* to) {
    // rfind with position 0 matches only at the very start, so this asks whether the target path
    // begins with the long folder. A return of 1 makes the updater treat that step as failed.
    return std::string(to).rfind(g_long_folder, 0) == 0 ? 0 : 1;
}

TEST_F(Install, ReplacesTheProgramInALongFolder) {
    // 1100 and 2100 do not fit buffers of 1024 and 2048 bytes. 4000 stays under the Linux limit of
    // 4096 for a path and leaves room for names such as README.txt.new.
    for (size_t length : {1100, 2100, 4000}) {
        SCOPED_TRACE(length);
        std::string in = longpath::deep(g_env.dir + "/long" + std::to_string(length), length) + "/";
        ASSERT_TRUE(longpath::make(in));
        place_program(in);
        // Must be set before the hook is installed: the hook compares against this prefix and
        // would refuse the right folder if it still held the previous round's.
        g_long_folder = folder;
        updater_set_fault_hook(only_in_the_long_folder);
        serve(make_zip(good_files()));
        expect_installed(check_then_install());
        // Left in place, the hook would refuse installs into other folders.
        updater_set_fault_hook(nullptr);
    }
}

TEST_F(Install, AcceptedChecksumForms) {
    // In each offer the first value is the digest and the second the checksum file. An empty
    // digest leaves the checksum file as the only source of the hash; a digest alone leaves the
    // listing.
    struct row {
        const char* what;
        offer o;
    } rows[] = {
        {"sums only, star and CR", {"", std::string("{hash} *{name}\r\n")}},
        {"sums among others, tab", {"", std::string(64, 'f') + "  other.zip\nnot a line\n{hash}\t{name}\n"}},
        {"digest in capitals", {"CAPS"}},
        {"digest and sums", {"good", std::string("{hash}  {name}\n")}},
        {"sums in capitals", {"", std::string("{HASH}  {name}\n")}},
    };
    for (row& r : rows) {
        SCOPED_TRACE(r.what);
        // The framework calls SetUp once per test, so each further row calls it by hand to start
        // from an old program again.
        SetUp();
        std::string pkg = make_zip(good_files());
        if (r.o.digest == "CAPS") {
            std::string hash = sha256_of(pkg);
            for (char& c : hash) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            // Only the hex digits are in capitals; the "sha256:" prefix keeps its lower case.
            r.o.digest = "sha256:" + hash;
        }
        serve(pkg, r.o);
        expect_installed(check_then_install());
    }
}

TEST_F(Install, PackageVariantsThatInstall) {
    // Without a README the old one stays; a read-only README is replaced; an old program
    // kept by an earlier install is replaced; the package may sit behind a redirect.
    serve(make_zip({{"quillport/quillport", program_bytes("NEW"), 0}}));
    expect_installed(check_then_install(), old_readme);

    SetUp();
    offer moved;
    moved.redirect = "https";
    serve(make_zip(good_files()), moved);
    expect_installed(check_then_install());
    // Three requests in this order: the listing, the listed package address, and the address it
    // redirects to.
    EXPECT_EQ(request_log(), (std::vector<std::string>{latest_path(), pkg_path(), "/cdn/p.zip"}));

    SetUp();
    // Renaming a new file over this one needs write permission on the folder and not on the file,
    // so mode 0444 must not stop the install.
    chmod((folder + "README.txt").c_str(), 0444);
    // expect_installed wants the replaced program in quillport.old, so this older text has to give
    // way.
    write_file(exe + ".old", "an older version");
    serve(make_zip({{"quillport/README.txt", "new readme\n", 8}, {"quillport/quillport", program_bytes("NEW"), 8}}));
    expect_installed(check_then_install());
}

// Atomic because the test thread sets them while the hook reads them on the updater's worker
// thread.
std::atomic<int> g_fail_rename_to_exe{0}, g_fail_rename_to_old{0}, g_cancel_when_locked{0}, g_no_hard_links{0};
// Plain strings written by the worker, so a test may read them only after the install has ended.
std::string g_locked_thread, g_locked_message;
// Stands between the updater and its file operations: 0 lets a step go ahead and 1 makes it fail.
// The "locked" event comes when the worker holds the swap lock; there the hook only records and
// cancels.
int fault_hook(const char* event, const char* from, const char* to) {
    std::string t = to;
    if (strcmp(event, "locked") == 0) {
        char name[32] = "";
        pthread_getname_np(pthread_self(), name, sizeof name);
        g_locked_thread = name;
        updater_info info;
        // The swap lock is held at this point, so updater_poll must not wait for it.
        updater_poll(&info);
        g_locked_message = info.message;
        // Cancels after the download is over but before a file is swapped, so the install has to
        // look at the flag once more under the lock.
        if (g_cancel_when_locked) updater_test_set_cancel(1);
        return 0;
    }
    std::string f = from;
    auto ends = [](const std::string& s, const std::string& end) {
        // The size test comes first because the subtraction would wrap around for a text shorter
        // than the ending.
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    // Matches on the target alone, so keeping the old program fails by hard link and by any other
    // way.
    if (g_fail_rename_to_old && ends(t, "/quillport.old")) return 1;
    // Refuses only the link itself; a copy to the same target still passes.
    if (g_no_hard_links && strcmp(event, "link") == 0) return 1;
    // Both ends must match. A rename that puts quillport.old back in the program's place has
    // another source and is let through, as is the README's.
    if (g_fail_rename_to_exe && ends(f, "/quillport.new") && ends(t, "/quillport")) return 1;
    return 0;
}

TEST_F(Install, WithoutHardLinksTheOldProgramIsKeptAsACopy) {
    serve(make_zip(good_files()));
    updater_set_fault_hook(fault_hook);
    g_no_hard_links = 1;
    updater_info info = check_then_install();
    g_no_hard_links = 0;
    expect_installed(info);
    struct stat st;
    ASSERT_EQ(stat((exe + ".old").c_str(), &st), 0);
    // A hard link shares the mode of the original, but a copy gets its own, so the execute bits
    // have to be carried over for the kept program to run.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(Install, FailuresLeaveTheProgramAsItWas) {
    const std::string no_usable = "the package holds no usable quillport";
    const std::string readme_new = "new readme\n";
    route cut;
    cut.truncate = 100;
    route missing;
    missing.status = 404;
    // Each row changes one thing and names the reason expected between the fixed start of the
    // message and its final dot. No files means the good package, and the single name "NOTAZIP"
    // means bytes that are no archive. The row with a good digest and wrong sums shows that both
    // are checked when both are there.
    struct row {
        const char* what;
        std::vector<zip_file> files;
        offer o;
        std::string reason;
        // Runs between the check and the install, to put obstacles into the program's folder.
        std::function<void(const std::string& folder)> before_install;
        int fail_to_old = 0, fail_to_exe = 0, cancel = 0;
        // The README is swapped before the program, so a row that fails at the last renames
        // expects the new text. A row that fails earlier, even at removing quillport.old, expects
        // the old one.
        std::string readme_after = "old readme\n";
    } rows[] = {
        {"wrong digest", {}, {"sha256:" + std::string(64, '0')}, "the download does not match the SHA-256 GitHub lists for it"},
        {"digest of 63 digits", {}, {"DIGEST63"}, "the download does not match the SHA-256 GitHub lists for it"},
        {"digest good, sums wrong", {}, {"good", std::string(64, '1') + "  {name}\n"},
         "the download does not match the release's SHA256SUMS"},
        {"sums wrong", {}, {"", std::string(64, '1') + "  {name}\n"}, "the download does not match the release's SHA256SUMS"},
        {"sums without the package", {}, {"", std::string("{hash}  other.zip\n{hash}  {name} extra\n{hash}{name}\n")},
         std::string("the release gives no SHA-256 for ") + updater_package_name()},
        {"sums missing", {}, {"", std::string("x"), 404},
         "the checksum file could not be downloaded (GitHub answered with status 404)"},
        {"sums too large", {}, {"", std::string(70000, ' ')},
         "the checksum file could not be downloaded: the answer is larger than expected"},
        {"package missing", {}, {"good", std::nullopt, 200, "", missing}, "the download failed (GitHub answered with status 404)"},
        {"short download", {}, {"good", std::nullopt, 200, "SIZE+1"}, "the download was incomplete"},
        {"long download", {}, {"good", std::nullopt, 200, "SIZE-1"}, "the download failed: the answer is larger than expected"},
        {"cut download", {}, {"good", std::nullopt, 200, "", cut},
         "the download failed: the connection was reset while reading the response (curl error 18)"},
        {"redirect to http", {}, {"good", std::nullopt, 200, "", {}, "http"},
         "the download failed: the server redirected to an address that is not https while waiting for the response "
         "(curl error 1)"},
        {"no program", {{"quillport/README.txt", "new readme\n"}}, {}, no_usable},
        {"program in other case", {{"quillport/Quillport", program_bytes("NEW")}}, {}, no_usable},
        {"program outside the folder", {{"quillport", program_bytes("NEW")}}, {}, no_usable},
        {"windows program", {{"quillport/quillport", "MZ" + std::string(100, '\0')}}, {}, no_usable},
        {"program for another processor", {{"quillport/quillport", elf_with(18, 0x28)}}, {}, no_usable},
        {"32-bit program", {{"quillport/quillport", elf_with(4, 1)}}, {}, no_usable},
        {"program with a bad CRC", {{"quillport/quillport", program_bytes("NEW"), 8, false, true}}, {}, no_usable},
        {"encrypted program", {{"quillport/quillport", program_bytes("NEW"), 0, true}}, {}, no_usable},
        {"not a zip", {{"NOTAZIP"}}, {}, no_usable},
        {"new file cannot be written", {}, {}, "the new version could not be written beside this one",
         [](const std::string& f) { mkdir((f + "quillport.new").c_str(), 0755), mkdir((f + "quillport.new/x").c_str(), 0755); }},
        {"readme is a folder", {}, {}, "README.txt could not be replaced (is it open in another program?)",
         [](const std::string& f) {
             // A file can't be renamed over a folder, so the README step fails. The inner folder x
             // also keeps this one from being removed as an empty folder.
             unlink((f + "README.txt").c_str());
             mkdir((f + "README.txt").c_str(), 0755);
             mkdir((f + "README.txt/x").c_str(), 0755);
         },
         0, 0, 0, "DIR"},
        {"old program cannot be removed", {}, {}, "the previous version (quillport.old) is still running",
         [](const std::string& f) { mkdir((f + "quillport.old").c_str(), 0755), mkdir((f + "quillport.old/x").c_str(), 0755); }},
        {"running program cannot be renamed", {}, {}, "the running program could not be renamed", nullptr, 1, 0, 0, readme_new},
        {"new program cannot take its place", {}, {}, "the new version could not take the program's place", nullptr, 0, 1, 0,
         readme_new},
        {"closing", {}, {}, "the program is closing", nullptr, 0, 0, 1},
    };
    updater_set_fault_hook(fault_hook);
    for (row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        // Installed again after SetUp, so the hook is in place for this row whatever SetUp does to
        // it.
        updater_set_fault_hook(fault_hook);
        // The empty case is tested first because the next one reads files[0].
        std::string pkg = r.files.empty() ? make_zip(good_files())
                          : r.files[0].name == "NOTAZIP" ? program_bytes("NEW")
                                                         : make_zip(r.files);
        // The 63 digits are the right ones with the last left off, so a comparison that stopped at
        // the end of the shorter text would wrongly accept them.
        if (r.o.digest == "DIGEST63") r.o.digest = "sha256:" + sha256_of(pkg).substr(0, 63);
        // With one byte too many in the listing the transfer ends normally but counts as
        // incomplete. With one too few, the listed size acts as the limit and the download is
        // refused as too large.
        if (r.o.size == "SIZE+1") r.o.size = std::to_string(pkg.size() + 1);
        if (r.o.size == "SIZE-1") r.o.size = std::to_string(pkg.size() - 1);
        serve(pkg, r.o);
        updater_info info = run_check();
        // The check has to succeed in each row; the trouble may show only during the install.
        ASSERT_EQ(info.can_install, 1) << info.message;
        if (r.before_install) r.before_install(folder);
        g_fail_rename_to_old = r.fail_to_old;
        g_fail_rename_to_exe = r.fail_to_exe;
        g_cancel_when_locked = r.cancel;
        info = run_install();
        // Cleared before the checks, so one row's failure can't reach the next.
        g_fail_rename_to_old = g_fail_rename_to_exe = g_cancel_when_locked = 0;
        EXPECT_EQ(info.state, 7);
        EXPECT_EQ(std::string(info.message), "Version 1.4.0 was not installed: " + r.reason + ".");
        EXPECT_TRUE(read_file(exe) == old_program) << "the program was changed";
        // In the row marked "DIR" the README is a folder and has no text to compare.
        if (r.readme_after != "DIR") {
            EXPECT_EQ(read_file(folder + "README.txt"), r.readme_after);
        }
        // In this row quillport.new is a folder made by the row itself and stays. The comparison
        // uses the row's name, so the two texts have to change together.
        if (strcmp(r.what, "new file cannot be written") != 0) {
            EXPECT_FALSE(file_exists(exe + ".new"));
        }
        EXPECT_FALSE(file_exists(folder + "README.txt.new"));
        // Here quillport.old is the row's own folder. In the others it must be gone, even when the
        // new program could not take its place, by which time the old one had already been kept
        // under that name.
        if (strcmp(r.what, "old program cannot be removed") != 0) {
            EXPECT_FALSE(file_exists(exe + ".old"));
        }
    }
}

TEST_F(Install, WorkerIsNamedAndTheMessageFollowsTheDownload) {
    std::vector<zip_file> files = good_files();
    // The filler is stored without compression (method 0), so the package is larger than 2 MiB and
    // the pause at 1 MiB falls in the middle of the download.
    files[0].data += std::string(2 * 1024 * 1024, 'p');
    files[0].method = 0;
    offer o;
    o.package.pause_at = 1024 * 1024;
    o.package.pause_ms = 700;
    const std::string pkg = make_zip(files);
    serve(pkg, o);
    // The download's total is the package's own size, whatever this build's program weighs.
    char want[120];
    // Both figures are MiB with one decimal: a package of 2200000 bytes would read "2.1 MB".
    snprintf(want, sizeof want, "Downloading version 1.4.0: 1.0 of %.1f MB...", pkg.size() / 1048576.0);
    ASSERT_EQ(run_check().can_install, 1);
    updater_set_fault_hook(fault_hook);
    updater_install();
    updater_info info;
    // updater_install leaves the work to a worker thread, so the first message, still without a
    // byte count, can be read right after the call.
    updater_poll(&info);
    EXPECT_EQ(info.state, 4);
    EXPECT_STREQ(info.message, "Downloading version 1.4.0...");
    // The server holds the download at 1 MiB for 0.7 s; however long the first MiB takes
    // to come, the message is looked for until the install ends (a minute against a hang).
    bool seen = false;
    // 60000 rounds of at least 1 ms make the minute. Leaving the installing state ends the loop
    // early, so a failed install shows its own message below.
    for (int i = 0; i < 60000 && !seen && info.state == UPDATER_INSTALLING; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        updater_poll(&info);
        seen = strcmp(info.message, want) == 0;
    }
    EXPECT_TRUE(seen) << info.message;
    // Has to come before the two g_locked strings are read, since the worker writes them.
    info = wait_done();
    EXPECT_EQ(info.state, 6) << info.message;
    EXPECT_EQ(g_locked_thread, "update");
    EXPECT_EQ(g_locked_message, "Checking and installing version 1.4.0...");
}

TEST_F(Install, StartupRemovesTheLeftoversOfAnInterruptedInstall) {
    write_file(exe + ".new", "half");
    write_file(folder + "README.txt.new", "half");
    // The kept previous version is no leftover; startup may remove only the two .new files.
    write_file(exe + ".old", "kept");
    updater_startup();
    EXPECT_FALSE(file_exists(exe + ".new"));
    EXPECT_FALSE(file_exists(folder + "README.txt.new"));
    EXPECT_TRUE(file_exists(exe + ".old"));
}

std::string wait_for_args(const std::string& exe) {
    // The restarted program writes it; a loaded machine may take seconds to start it.
    for (int i = 0; i < 3000 && !file_exists(exe + ".args"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(exe + ".args");
}

TEST_F(Install, RestartPassesTheArgumentsAsTheyCame) {
    // A space, a trailing backslash, a quote and an empty text are what quoting through a command
    // line tends to spoil. The first argument is not passed on: the expected text begins with the
    // program's path instead.
    char a0[] = "whatever-name", a1[] = "two words", a2[] = "back\\", a3[] = "q\"x", a4[] = "";
    char* args[] = {a0, a1, a2, a3, a4, nullptr};
    ASSERT_EQ(updater_restart(args), 1);
    // The length is given because the text holds 0 bytes: 1 after the path, then 9+1, 5+1, 3+1 and
    // a lone 0 for the empty argument make 22.
    EXPECT_EQ(wait_for_args(exe), exe + std::string("\0two words\0back\\\0q\"x\0\0", 22));

    // Without this the wait would find the file of the first restart at once.
    unlink((exe + ".args").c_str());
    // With no arguments given, the new process still gets the program's path as its first one.
    ASSERT_EQ(updater_restart(nullptr), 1);
    EXPECT_EQ(wait_for_args(exe), exe + std::string("\0", 1));

    updater_set_exe_path((folder + "missing").c_str());
    EXPECT_EQ(updater_restart(args), 0);
}

TEST_F(Install, UpdateTestInstallsAndStartsTheNewProgram) {
    serve(make_zip(good_files()));
    char a0[] = "quillport", a1[] = "--flag", a2[] = "two words";
    char* args[] = {a0, a1, a2, nullptr};
    // Only one capture can be open at a time, so each is closed by GetCapturedStdout before the
    // next begins.
    testing::internal::CaptureStdout();
    // Checks, installs and restarts in one call, so no run_check comes before it. The first
    // argument is the version the program claims to have.
    int rc = updater_selftest("1.0.0", args);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("update: this build 1.0.0 (Linux)"), std::string::npos) << out;
    // The leading line break makes sure the message starts a line of its own.
    EXPECT_NE(out.find("\nupdate: installed 1.4.0 as " + exe + "\n"), std::string::npos) << out;
    EXPECT_TRUE(read_file(exe) == program_bytes("NEW")) << "the program was not replaced";
    // 18 bytes: the 0 after the path, 6+1 for the flag and 9+1 for the two words.
    EXPECT_EQ(wait_for_args(exe), exe + std::string("\0--flag\0two words\0", 18));

    // Nothing to install: exit code 1, nothing touched.
    SetUp();
    serve(make_zip(good_files()));
    testing::internal::CaptureStdout();
    // Claiming the offered version leaves nothing to install, which gives exit code 1 just as a
    // failed install does.
    rc = updater_selftest("1.4.0", args);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("update: You have the newest version (1.4.0)."), std::string::npos) << out;
    expect_untouched();

    // A failed install says why.
    SetUp();
    serve(make_zip(good_files()), {"sha256:" + std::string(64, 'b')});
    testing::internal::CaptureStdout();
    rc = updater_selftest("1.0.0", args);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("\nupdate: not installed: the download does not match the SHA-256 GitHub lists for it\n"),
              std::string::npos)
        << out;
    expect_untouched();
}

// Shutdown takes the swap lock for good, so each case runs in a child process.
TEST_F(Install, ShutdownDuringTheDownloadCancelsIt) {
    offer o;
    // The server stops after 200 bytes for half a second, which leaves time to call the shutdown
    // while the download is running.
    o.package.pause_at = 200;
    o.package.pause_ms = 500;
    serve(make_zip(good_files()), o);
    ASSERT_EQ(run_check().can_install, 1);
    // The install has to start inside the child, because a fork copies only the calling thread and
    // a worker started earlier would be missing there.
    EXPECT_EXIT(
        {
            updater_install();
            updater_info info;
            for (int i = 0; i < 2000; i++) {
                updater_poll(&info);
                // The 27 characters include the colon, so this matches only once a byte count is
                // shown and not the first message, which ends in dots.
                if (strncmp(info.message, "Downloading version 1.4.0: ", 27) == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            updater_shutdown();
            info = wait_done();
            int ok = info.state == 7 && strcmp(info.message, "Version 1.4.0 was not installed: the download failed: cancelled.") == 0 &&
                     read_file(exe) == old_program && !file_exists(exe + ".new");
            if (!ok) fprintf(stderr, "state %d: %s\n", info.state, info.message);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Global because the hook starts the thread on the worker and the test joins it.
std::thread g_shutdown_thread;
int shutdown_when_locked(const char* event, const char*, const char*) {
    if (strcmp(event, "locked") == 0) {
        // A thread of its own is needed: the worker runs this hook with the swap lock held, so
        // calling the shutdown directly would wait for a lock that its own thread holds.
        g_shutdown_thread = std::thread(updater_shutdown);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it now waits for the swap lock
    }
    // No step is refused, so the shutdown alone has to stop the install.
    return 0;
}

TEST_F(Install, ShutdownDuringTheSwapWaitsAndStopsIt) {
    serve(make_zip(good_files()));
    ASSERT_EQ(run_check().can_install, 1);
    EXPECT_EXIT(
        {
            updater_set_fault_hook(shutdown_when_locked);
            updater_info info = run_install();
            g_shutdown_thread.join();  // shutdown got the lock once the worker let go
            int ok = info.state == 7 &&
                     strcmp(info.message, "Version 1.4.0 was not installed: the program is closing.") == 0 &&
                     read_file(exe) == old_program && !file_exists(exe + ".new") &&
                     !file_exists(folder + "README.txt.new");
            if (!ok) fprintf(stderr, "state %d: %s\n", info.state, info.message);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
