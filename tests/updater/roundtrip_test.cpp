// A release made by the packaging command: the package of this build's test program,
// served as the newest release, installed by an older build over its scratch copy and
// started.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "release_fixture.h"
#include "updater/updater_test.h"

namespace {

const std::string k_dir = QUILL_RELEASE_DIR "/";
const std::string k_version = std::string(QUILL_VERSION).substr(1);

class RoundTrip : public UpdaterCase {
  protected:
    void SetUp() override {
        UpdaterCase::SetUp();
        // The older build sits in the folder as "quillport".
        old_program = read_file(QUILL_OLD_PROGRAM);
        write_file(exe, old_program);
        chmod(exe.c_str(), 0755);
    }

    std::string package_file() { return k_dir + updater_package_name(); }

    // Release QUILL_VERSION with `package` and the SHA256SUMS the command wrote, as GitHub
    // lists a release's uploaded files.
    void serve(const std::string& package) {
        const std::string name = updater_package_name();
        const std::string sums = read_file(k_dir + "SHA256SUMS");
        const std::string dir = "/" QUILL_RELEASE_REPO "/releases/download/" QUILL_VERSION "/";
        route latest, pkg, list;
        latest.body = release_json(QUILL_VERSION, {{name, "", "", "uploaded", std::to_string(read_file(package).size())},
                                                   {"SHA256SUMS", "", "", "uploaded", std::to_string(sums.size())}});
        pkg.body_file = package;
        list.body = sums;
        set_routes({{latest_path(), latest}, {dir + name, pkg}, {dir + "SHA256SUMS", list}});
    }

    // The older build's --update-test, restarting the new program with its check.
    int update(std::string* out, const std::vector<std::string>& env = {}) {
        const std::string base = base_url(g_env.port);
        return run_captured({exe, base, base, g_env.ca_file, "--update-test", "0.0.1", base, base, g_env.ca_file,
                             "--update-check"},
                            out, env);
    }

    // The program as a player starts it, by `path`, with its check.
    int start(const std::string& path, std::string* out) {
        const std::string base = base_url(g_env.port);
        return run_captured({path, base, base, g_env.ca_file, "--update-check"}, out);
    }

    // The program's lines as it printed them, for a verbose run's log.
    static void show(const std::string& out) {
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            printf("    | %s\n", out.substr(at, end - at).c_str());
            at = end + 1;
        }
        fflush(stdout);
    }

    std::string head(const std::string& version) {
        return "update: this build " + version + " (Linux), package " + updater_package_name() +
               ", repository " QUILL_RELEASE_REPO "\n";
    }
};

TEST_F(RoundTrip, PackageHoldsTheProgramAndItsReadme) {
    const std::string zip = read_file(package_file());
    ASSERT_FALSE(zip.empty()) << package_file();
    // The listing as another zip reader sees it.
    std::string names;
    ASSERT_EQ(run_captured({QUILL_PYTHON, "-c",
                            "import sys, zipfile\n"
                            "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.file_size)",
                            package_file()},
                           &names),
              0);
    const std::string program = read_file(QUILL_UPDATER_PROGRAM);
    const std::string readme = read_file(k_dir + "README.txt");
    EXPECT_EQ(names, "quillport/quillport " + std::to_string(program.size()) + "\nquillport/README.txt " +
                         std::to_string(readme.size()) + "\n");

    for (const auto& [member, expect] : {std::pair<std::string, std::string>{"quillport/quillport", program},
                                         std::pair<std::string, std::string>{"quillport/README.txt", readme}}) {
        size_t size = 0;
        uint8_t* data = updater_test_zip_entry(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                                               member.c_str(), &size);
        ASSERT_NE(data, nullptr) << member;
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(data), size) == expect) << member;
        free(data);
    }
    EXPECT_EQ(readme.rfind("Quillport " + k_version + "\n\n", 0), 0u) << readme;
    EXPECT_NE(readme.find("./quillport"), std::string::npos) << readme;
    EXPECT_EQ(readme.find("<!--"), std::string::npos) << readme;
    EXPECT_EQ(read_file(k_dir + "SHA256SUMS"), sha256_of(zip) + "  " + updater_package_name() + "\n");
}

TEST_F(RoundTrip, OlderBuildInstallsThePackageAndTheNewVersionStarts) {
    ASSERT_EQ(updater_test_compare(QUILL_VERSION, "0.0.1"), 1);
    serve(package_file());
    std::string out;
    EXPECT_EQ(update(&out), 0) << out;
    show(out);
    char mb[32];
    snprintf(mb, sizeof mb, "%.1f", static_cast<double>(read_file(package_file()).size()) / 1048576.0);
    EXPECT_EQ(out, head("0.0.1") + "update: Version " + k_version + " is out (published 2024-05-06). Update now downloads " +
                       mb +
                       " MB from GitHub, checks it and replaces this program (with its README.txt); settings, saves "
                       "and the ROM stay as they are.\n"
                       "update: installed " + k_version + " as " + exe + "\n" +
                       // The restarted program, the new one, finds itself the newest.
                       head(k_version) + "update: You have the newest version (" + k_version + ").\n");
    EXPECT_TRUE(read_file(exe) == read_file(QUILL_UPDATER_PROGRAM)) << "the program is not the package's";
    EXPECT_TRUE(read_file(exe + ".old") == old_program) << "the older build was not kept";
    EXPECT_EQ(read_file(folder + "README.txt"), read_file(k_dir + "README.txt"));
    EXPECT_FALSE(file_exists(exe + ".new"));
    EXPECT_FALSE(file_exists(folder + "README.txt.new"));
}

TEST_F(RoundTrip, PackageNotMatchingItsChecksumIsRefused) {
    std::string zip = read_file(package_file());
    zip[zip.size() / 2] ^= 0x20;  // one bit of the program changed on the way
    const std::string changed = folder + "changed.zip";
    write_file(changed, zip);
    serve(changed);
    std::string out;
    EXPECT_EQ(update(&out), 1) << out;
    show(out);
    EXPECT_NE(out.find("\nupdate: not installed: the download does not match the release's SHA256SUMS\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(head(k_version)), std::string::npos) << "a program was started: " << out;
    expect_untouched();
}

TEST_F(RoundTrip, KilledAtAnyStepOfTheSwapTheProgramStillStarts) {
    const std::string program = read_file(QUILL_UPDATER_PROGRAM);
    const std::string readme = read_file(k_dir + "README.txt");
    int step = 1;
    for (;; step++) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_LT(step, 10) << "the install never ended";
        SetUp();
        serve(package_file());
        std::string out;
        int rc = update(&out, {"QUILL_TEST_KILL_AT=" + std::to_string(step)});
        if (rc != 128 + SIGKILL) {
            // Fewer steps than that: the install ran to its end.
            EXPECT_EQ(rc, 0) << out;
            EXPECT_TRUE(read_file(exe) == program);
            break;
        }
        std::string started;
        EXPECT_EQ(start(exe, &started), 0) << started;
        const std::string now = read_file(exe);
        EXPECT_TRUE(now == old_program || now == program) << "the program is neither version";
        EXPECT_EQ(started.rfind(head(now == program ? k_version : "0.0.1"), 0), 0u) << started;
        const std::string r = read_file(folder + "README.txt");
        EXPECT_TRUE(r == old_readme || r == readme) << r;
        EXPECT_FALSE(file_exists(exe + ".new")) << "the new program was left over";
        EXPECT_FALSE(file_exists(folder + "README.txt.new")) << "the new README was left over";
    }
    // Killed with the swap lock held, and before each change of the folder: the README,
    // the old program kept, the new one in its place.
    EXPECT_GE(step, 5);
}

TEST_F(RoundTrip, StartedAsOldWithoutItsNameTheProgramPutsItselfBack) {
    // What an install that moved the program to ".old" and was stopped before the new one
    // took its place leaves behind.
    ASSERT_EQ(rename(exe.c_str(), (exe + ".old").c_str()), 0);
    write_file(exe + ".new", read_file(QUILL_UPDATER_PROGRAM));
    write_file(folder + "README.txt.new", "new readme\n");
    std::string out;
    EXPECT_EQ(start(exe + ".old", &out), 0) << out;
    EXPECT_EQ(out.rfind(head("0.0.1"), 0), 0u) << out;
    EXPECT_TRUE(read_file(exe) == old_program) << "the program is not back under its name";
    EXPECT_TRUE(read_file(exe + ".old") == old_program);
    EXPECT_FALSE(file_exists(exe + ".new"));
    EXPECT_FALSE(file_exists(folder + "README.txt.new"));
    EXPECT_EQ(read_file(folder + "README.txt"), old_readme);
    EXPECT_EQ(start(exe, &out), 0) << out;
    EXPECT_EQ(out.rfind(head("0.0.1"), 0), 0u) << out;

    // Started as ".old" while the program is there, nothing changes.
    unlink(exe.c_str());  // a second name of the old one
    write_file(exe, "the program");
    EXPECT_EQ(start(exe + ".old", &out), 0) << out;
    EXPECT_EQ(read_file(exe), "the program");
}

}  // namespace
