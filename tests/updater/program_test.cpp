// The program's console modes run as a process, on a scratch copy of the test program in
// a case folder, against the local server.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "release_fixture.h"
#include "updater/updater_test.h"

namespace {

// The program runs as a separate process, so what UpdaterCase sets in this process's updater does
// not reach it; endpoints and version travel on the command line. After SetUp old_program still
// holds the fake "OLD" bytes, so these tests compare the program with QUILL_UPDATER_PROGRAM
// instead of calling expect_untouched().
class UpdateProgram : public UpdaterCase {
  protected:
    void SetUp() override {
        // Goes first: it sets exe and writes the fake program there, which would otherwise
        // overwrite the copy made below.
        UpdaterCase::SetUp();
        // The program under test, not the fake one, sits in the folder as "quillport".
        write_file(exe, read_file(QUILL_UPDATER_PROGRAM));
        chmod(exe.c_str(), 0755);
    }

    // Runs the scratch program with the server's endpoints and `args`; its exit code and
    // what it printed.
    int run_program(const std::vector<std::string>& args, std::string* out) {
        const std::string base = base_url(g_env.port);
        // The one server is both API base and web base. The test program's main() drops these
        // three arguments, so {"--update-check"} reaches it as argv[1].
        std::vector<std::string> all{exe, base, base, g_env.ca_file};
        all.insert(all.end(), args.begin(), args.end());
        return run_captured(all, out);
    }

    // The program is a build of the project's version.
    std::string version = std::string(QUILL_VERSION).substr(1);
    std::string head() {
        return "update: this build " + version + " (Linux), package " + std::string(updater_package_name()) +
               ", repository " QUILL_RELEASE_REPO "\n";
    }
};

TEST_F(UpdateProgram, CheckPrintsWhatItFindsAndExitsWithItsResult) {
    // Having no release, the same one or an older one is a result and exits with 0; a server error
    // or an unreadable answer exits with 1.
    struct {
        int status;
        std::string body;
        int code;
        std::string line;
    } cases[] = {
        {404, "{\"message\":\"Not Found\"}", 0, "update: GitHub lists no published release of this game yet.\n"},
        {500, "oops", 1, "update: GitHub answered with status 500.\n"},
        {200, "{\"tag_name\": ", 1, "update: GitHub's answer could not be read.\n"},
        {200, release_json(QUILL_VERSION, {}), 0, "update: You have the newest version (" + version + ").\n"},
        {200, release_json("v0.0.1", {}), 0,
         "update: This build (" + version + ") is newer than the latest release (0.0.1).\n"},
    };
    for (const auto& c : cases) {
        route r;
        r.status = c.status;
        r.body = c.body;
        set_routes({{latest_path(), r}});
        // Emptied for each case, so the comparison below also shows that the check made exactly
        // one request.
        clear_request_log();
        std::string out;
        EXPECT_EQ(run_program({"--update-check"}, &out), c.code) << out;
        EXPECT_EQ(out, head() + c.line);
        EXPECT_EQ(request_log(), std::vector<std::string>{latest_path()});
    }

    // A newer release: found and named, nothing downloaded by a check.
    route latest;
    // The digest is well formed but belongs to no package, and no route serves one: a check has to
    // manage with the release's description alone.
    latest.body = release_json("v9.2.0", {{updater_package_name(), "", "sha256:" + std::string(64, 'a'), "uploaded", "1000"}});
    set_routes({{latest_path(), latest}});
    clear_request_log();
    std::string out;
    EXPECT_EQ(run_program({"--update-check"}, &out), 0) << out;
    // rfind(x, 0) == 0 means "starts with x"; the rest of the line is left open.
    EXPECT_EQ(out.rfind(head() + "update: Version 9.2.0 is out (published 2024-05-06", 0), 0u) << out;
    EXPECT_EQ(request_log(), std::vector<std::string>{latest_path()});
    EXPECT_TRUE(read_file(exe) == read_file(QUILL_UPDATER_PROGRAM)) << "a check changed the program";
    EXPECT_FALSE(file_exists(exe + ".new"));

    // No server at all.
    set_routes({});
    // Calls run_captured directly because run_program would put in the live server's address.
    EXPECT_EQ(run_captured({exe, "https://127.0.0.1:1", "https://127.0.0.1:1", g_env.ca_file, "--update-check"}, &out), 1)
        << out;
    EXPECT_NE(out.find("\nupdate: Could not reach GitHub: "), std::string::npos) << out;
}

TEST_F(UpdateProgram, UpdateTestReplacesTheProgramAndStartsIt) {
    serve_package("v1.4.0", good_files(), true, false);
    std::string out;
    // Told that it is 0.0.1, the program finds 1.4.0 newer; the arguments after the version are
    // for the program it restarts.
    EXPECT_EQ(run_program({"--update-test", "0.0.1", "--flag", "two words"}, &out), 0) << out;
    EXPECT_EQ(out.rfind("update: this build 0.0.1 (Linux)", 0), 0u) << out;
    EXPECT_NE(out.find("\nupdate: installed 1.4.0 as " + exe + "\n"), std::string::npos) << out;
    EXPECT_TRUE(read_file(exe) == program_bytes("NEW")) << "the program was not replaced";
    EXPECT_EQ(read_file(folder + "README.txt"), "new readme\n");
    for (int i = 0; i < 3000 && !file_exists(exe + ".args"); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The length is needed because the text holds NULs: 1 + 6 + 1 + 9 + 1 = 18. Without it the
    // string would end at the first NUL. "two words" must arrive as one argument.
    EXPECT_EQ(read_file(exe + ".args"), exe + std::string("\0--flag\0two words\0", 18));
}

TEST_F(UpdateProgram, UpdateTestWithNothingNewerLeavesTheProgram) {
    serve_package("v1.4.0", good_files(), true, false);
    std::string out;
    // Nothing was installed, so the exit code is 1, although a plain check with the same finding
    // exits with 0.
    EXPECT_EQ(run_program({"--update-test", "1.4.0", "--flag"}, &out), 1) << out;
    EXPECT_NE(out.find("\nupdate: You have the newest version (1.4.0).\n"), std::string::npos) << out;
    EXPECT_TRUE(read_file(exe) == read_file(QUILL_UPDATER_PROGRAM)) << "the program was changed";
    EXPECT_EQ(read_file(folder + "README.txt"), old_readme);
    EXPECT_FALSE(file_exists(exe + ".args"));
}

}  // namespace
