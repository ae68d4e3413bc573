// The release check: answers of the releases interface, versions, assets and the
// messages the menu shows.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "release_fixture.h"
#include "updater/updater_test.h"

namespace {

// Each test puts an answer on the local server, runs the check and compares the polled
// updater_info. The states seen here are 0 before a check, 1 while one runs, 2 when there is
// nothing newer to offer, 3 when a newer release is out and 7 when the check failed. State 3 alone
// does not allow an install: can_install tells that separately.
class Check : public UpdaterCase {
  protected:
    // Replaces the served answer with a single route, so a test can call it again between checks.
    // The request log carries on across calls: the install test below counts two requests over two
    // answers.
    void serve_latest(int status, const std::string& body) {
        route r;
        r.status = status;
        r.body = body;
        set_routes({{latest_path(), r}});
    }
    std::string pkg() { return updater_package_name(); }
    // The repository macro has to be a string literal, because it is joined to its neighbours at
    // compile time before the tag is added.
    std::string page(const std::string& tag) { return base_url(g_env.port) + "/" QUILL_RELEASE_REPO "/releases/tag/" + tag; }
    // An asset the check accepts: name, address, digest, state, size. The size is JSON text rather
    // than a number, which lets a test serve a quoted or absent one. 1572864 is 1.5 times 1048576,
    // hence the "1.5 MB" in the install message below.
    asset good_asset(const std::string& tag) {
        return {pkg(), download_url(tag, pkg()), "sha256:" + std::string(64, 'a'), "uploaded", "1572864"};
    }
};

// The non-200 rows all send "{}", so their message can come from the status alone. A 404 is not an
// error but state 2. With status 200 the answer has to be an object with a string tag_name at its
// top level: an array around it, a number, a nested tag or a missing comma or colon all count as
// unreadable.
TEST_F(Check, StatusAndUnreadableAnswers) {
    struct row {
        int status;
        std::string body;
        int state;
        const char* message;
    } rows[] = {
        {404, "{}", 2, "GitHub lists no published release of this game yet."},
        {403, "{}", 7, "GitHub is turning away requests from this network for now; try again later."},
        {429, "{}", 7, "GitHub is turning away requests from this network for now; try again later."},
        {500, "{}", 7, "GitHub answered with status 500."},
        {301, "{}", 7, "GitHub answered with status 301."},
        {200, "not json at all", 7, "GitHub's answer could not be read."},
        {200, "[{\"tag_name\": \"v9.0.0\"}]", 7, "GitHub's answer could not be read."},
        {200, "{\"tag_name\": 9}", 7, "GitHub's answer could not be read."},
        {200, "{\"name\": \"x\" \"tag_name\": \"v9.0.0\"}", 7, "GitHub's answer could not be read."},
        {200, "{\"assets\": [], \"tag_name\" \"v9.0.0\"}", 7, "GitHub's answer could not be read."},
        {200, "{\"inner\": {\"tag_name\": \"v9.0.0\"}}", 7, "GitHub's answer could not be read."},
        {200, "", 7, "GitHub's answer could not be read."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.body + " " + std::to_string(r.status));
        serve_latest(r.status, r.body);
        updater_info info = run_check();
        EXPECT_EQ(info.state, r.state);
        EXPECT_STREQ(info.message, r.message);
        EXPECT_EQ(info.can_install, 0);
    }
}

// The echoed tag begins with "Q", not a number, so it ranks below 1.3.5 and the check ends in the
// "newer than the latest release" message, which quotes the tag in full. That makes both request
// headers visible in the message.
TEST_F(Check, RequestCarriesAcceptAndUserAgent) {
    // The server answers with a release tagged "user agent|accept" of the request.
    route echo;
    echo.echo_tag = true;
    set_routes({{latest_path(), echo}});
    updater_info info = run_check();
    EXPECT_STREQ(info.message,
                 "This build (1.3.5) is newer than the latest release (QuillPort/1.3.5|application/vnd.github+json).");
    // The whole log is compared, so a second request of any kind would fail this too.
    EXPECT_EQ(request_log(), std::vector<std::string>{latest_path()});
}

// A null version drops the one set for the tests and falls back on QUILL_VERSION.
TEST_F(Check, BuildVersionIsTheProjectVersion) {
    // The version the build was made with, shown without its "v", also in the user agent.
    updater_set_build_version(nullptr);
    const std::string shown = std::string(QUILL_VERSION).substr(1);
    // Takes the first character of the literal, which shows that the substr(1) above removed a "v"
    // and not a digit.
    EXPECT_EQ(std::string(QUILL_VERSION, 1), "v");
    EXPECT_EQ(updater_version(), shown);
    route echo;
    echo.echo_tag = true;
    set_routes({{latest_path(), echo}});
    updater_info info = run_check();
    EXPECT_EQ(std::string(info.message), "This build (" + shown + ") is newer than the latest release (QuillPort/" +
                                             shown + "|application/vnd.github+json).");
    // Serving the build's own version as the latest release has to end in "newest version",
    // whatever number the project has at the time.
    serve_latest(200, release_json(QUILL_VERSION, {good_asset(QUILL_VERSION)}));
    info = run_check();
    EXPECT_EQ(std::string(info.message), "You have the newest version (" + shown + ").");
}

// The tag is shown without a leading "v" and may lack one. Tags without a number rank below the
// build. "v1.10" is newer than 1.3.5 because parts compare as numbers, 10 against 3, and "-1"
// after the same three numbers makes a later release.
TEST_F(Check, VersionAgainstTheBuild) {
    struct row {
        const char* tag;
        int state;
        const char* message;
    } rows[] = {
        {"v1.3.5", 2, "You have the newest version (1.3.5)."},
        {"1.3.5", 2, "You have the newest version (1.3.5)."},
        {"v1.3.4", 2, "This build (1.3.5) is newer than the latest release (1.3.4)."},
        {"banana", 2, "This build (1.3.5) is newer than the latest release (banana)."},
        {"vNext", 2, "This build (1.3.5) is newer than the latest release (Next)."},
        {"v1.3.5-1", 3, nullptr},
        {"v1.10", 3, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.tag);
        serve_latest(200, release_json(r.tag, {good_asset(r.tag)}));
        updater_info info = run_check();
        EXPECT_EQ(info.state, r.state);
        // Rows in state 3 carry no message; that wording depends on the assets and has its own
        // test below.
        if (r.message) {
            EXPECT_STREQ(info.message, r.message);
        }
        EXPECT_EQ(info.can_install, r.state == 3);
    }
}

TEST_F(Check, VersionNumbersCompare) {
    struct row {
        const char* r;
        const char* b;
        int result;
    } rows[] = {
        {"1.2", "1.2.0", 0},        {"1.2.3-1", "1.2.3", 1},   {"1.2.3-rc1", "1.2.3", 0}, {"1.2.3.4", "1.2.3", 0},
        {"1.2-5", "1.2.0-5", 0},    {"v1.2.4", "V1.2.3", 1},   {"1.2.3", "1.2.4", -1},    {"2", "1.99.99", 1},
        {"1.10.0", "1.9.0", 1},     {"word", "1.0", -1},       {"1.0", "word", 1},        {"word", "other", 0},
        {"v", "1.0", -1},           {"1.2.3-2", "1.2.3-10", -1}, {"1.2.x", "1.2", 0},      {"-1", "0", -1},
    };
    for (const row& r : rows) EXPECT_EQ(updater_test_compare(r.r, r.b), r.result) << r.r << " vs " << r.b;
}

// The raw literals hand the backslashes to the reader unchanged. Control escapes become spaces and
// characters beyond ASCII become "?". Only keys of the outermost object match, by their undecoded
// spelling, and the first of two equal keys wins. A value that is not a string, or broken syntax
// before it, gives an empty string.
TEST_F(Check, JsonStringsDecodeAsTheCheckReadsThem) {
    struct row {
        const char* json;
        const char* name;
        // The room in the output including the terminating zero, so size 4 keeps "abc" of
        // "abcdef". It must not exceed the 64 bytes of the buffer in the loop.
        size_t size;
        const char* out;
    } rows[] = {
        {R"({"a": "plain"})", "a", 64, "plain"},
        {R"({"a": "x\/y\"z\\w"})", "a", 64, "x/y\"z\\w"},
        {R"({"a": "t\tn\nr\rb\bf\f"})", "a", 64, "t n r b f "},
        {R"({"a": "\u0041\u00e9\u20ac"})", "a", 64, "A??"},
        {R"({"a": "\u00"})", "a", 64, "u00"},
        {R"({"a": "unterminated)", "a", 64, "unterminated"},
        {R"({"a": "abcdef"})", "a", 4, "abc"},
        {R"({"a": 12})", "a", 64, ""},
        {R"({"a": null})", "a", 64, ""},
        {R"({"b": {"a": "inner"}, "a": "outer"})", "a", 64, "outer"},
        {R"({"b": ["a", {"a": "x"}], "a": "outer"})", "a", 64, "outer"},
        {R"({"b": "\"a\": \"fake\"", "a": "real"})", "a", 64, "real"},
        {R"({"t\u0061g": "escaped key", "tag": "raw"})", "tag", 64, "raw"},
        {R"({"a": "first", "a": "second"})", "a", 64, "first"},
        {R"(  {  "a"  :  "spaced"  })", "a", 64, "spaced"},
        {R"({"x": 1 "a": "no comma"})", "a", 64, ""},
        {R"({"x" 1, "a": "no colon"})", "a", 64, ""},
        {R"({"x": 1, "a")", "a", 64, ""},
    };
    for (const row& r : rows) {
        char out[64];
        // The filler makes sure an empty result was written by the call and is not just what the
        // buffer held before.
        memset(out, 'Z', sizeof out);
        updater_test_json_string(r.json, r.name, out, r.size);
        EXPECT_STREQ(out, r.out) << r.json;
    }
}

// An address passes only with the scheme, host, port, repository and tag of the release; letter
// case may differ in the scheme and in "RELEASES". The rows with dots or 400 letters in the tag
// use the same tag in the address, so the refusal cannot come from a mismatch between the two.
TEST_F(Check, DownloadsOnlyFromTheReleaseFolder) {
    const std::string web = base_url(g_env.port);
    // Begins with "https", so substr(5) in the rows below leaves "://" and the rest, and putting
    // "http" before it gives the same address with the plain scheme.
    const std::string good = web + "/" QUILL_RELEASE_REPO "/releases/download/v2.0.0/";
    struct row {
        std::string address;
        std::string tag;
        int ok;
    } rows[] = {
        {good + "quillport.zip", "v2.0.0", 1},
        {"HTTPS://127.0.0.1:" + std::to_string(g_env.port) + "/" QUILL_RELEASE_REPO "/RELEASES/download/v2.0.0/a.zip",
         "v2.0.0", 1},
        {good + "quillport.zip", "v2.0.1", 0},
        {good + "sub/quillport.zip", "v2.0.0", 0},
        {good, "v2.0.0", 1},
        {"https://127.0.0.2:" + std::to_string(g_env.port) + "/" QUILL_RELEASE_REPO "/releases/download/v2.0.0/a.zip",
         "v2.0.0", 0},
        {web + ".evil.example/" QUILL_RELEASE_REPO "/releases/download/v2.0.0/a.zip", "v2.0.0", 0},
        {web + "/someone/else/releases/download/v2.0.0/a.zip", "v2.0.0", 0},
        {"http" + good.substr(5) + "a.zip", "v2.0.0", 0},
        {web + "/" QUILL_RELEASE_REPO "/releases/download/../../x/y/releases/download/v2/a.zip", "../../x/y/releases/download/v2", 0},
        {web + "/" QUILL_RELEASE_REPO "/releases/download/./a.zip", ".", 0},
        {good + "..", "v2.0.0", 0},
        {good + "%2e%2e", "v2.0.0", 0},
        {good + "a%2Fb.zip", "v2.0.0", 0},
        {web + "/" QUILL_RELEASE_REPO "/releases/download/" + std::string(400, 'v') + "/a.zip", std::string(400, 'v'), 0},
    };
    for (const row& r : rows) EXPECT_EQ(updater_test_release_download(r.address.c_str(), r.tag.c_str()), r.ok) << r.address;
}

// Each row changes one thing in an acceptable package. The name, state, size and address decide
// whether there is a package at all; after that it needs a checksum, from its own digest or from
// an uploaded SHA256SUMS in the same release folder. If a name is listed twice, the later entry
// counts, even when it is the worse one.
TEST_F(Check, NewerReleaseMessagesByWhatTheAssetsOffer) {
    const std::string tag = "v1.4.0";
    const std::string sums_url = download_url(tag, "SHA256SUMS");
    asset good = good_asset(tag);
    // Works on a copy, so a change made for one row does not reach the next.
    auto with = [&](auto change) {
        asset a = good;
        change(a);
        return a;
    };
    const std::string no_package = "Version 1.4.0 is out (published 2024-05-06), but it has no package for this system (" +
                                   pkg() + "): see " + page(tag);
    const std::string no_checksum = "Version 1.4.0 is out (published 2024-05-06), but the release gives no SHA-256 "
                                    "checksum for " + pkg() + ", so it is not installed from here: see " + page(tag);
    const std::string installable = "Version 1.4.0 is out (published 2024-05-06). Update now downloads 1.5 MB from "
                                    "GitHub, checks it and replaces this program (with its README.txt); settings, "
                                    "saves and the ROM stay as they are.";
    asset sums{"SHA256SUMS", sums_url, "", "uploaded", "100"};
    struct row {
        const char* what;
        std::vector<asset> assets;
        // Empty for the 64 MiB row, whose message names another size. 67108864 is 64 * 1024 * 1024
        // and still allowed; one byte more is refused.
        std::string message;
    } rows[] = {
        {"digest", {good}, installable},
        {"no state", {with([](asset& a) { a.state = ""; })}, installable},
        {"starter", {with([](asset& a) { a.state = "starter"; })}, no_package},
        {"other name", {with([](asset& a) { a.name = "quillport-win64.zip"; })}, no_package},
        {"size 0", {with([](asset& a) { a.size = "0"; })}, no_package},
        {"size 64 MiB", {with([](asset& a) { a.size = "67108864"; })}, ""},
        {"size over 64 MiB", {with([](asset& a) { a.size = "67108865"; })}, no_package},
        {"size quoted", {with([](asset& a) { a.size = "\"1572864\""; })}, no_package},
        {"no size", {with([](asset& a) { a.size = ""; })}, no_package},
        {"other tag", {with([&](asset& a) { a.url = download_url("v1.3.9", pkg()); })}, no_package},
        {"other host", {with([&](asset& a) { a.url = "https://example.invalid/" QUILL_RELEASE_REPO "/releases/download/v1.4.0/" + pkg(); })}, no_package},
        {"no digest", {with([](asset& a) { a.digest = ""; })}, no_checksum},
        {"capital digest", {with([](asset& a) { a.digest = "SHA256:" + std::string(64, 'a'); })}, no_checksum},
        {"capital digest, sums", {with([](asset& a) { a.digest = "SHA256:" + std::string(64, 'a'); }), sums}, installable},
        {"sums only", {with([](asset& a) { a.digest = ""; }), sums}, installable},
        {"sums elsewhere",
         {with([](asset& a) { a.digest = ""; }), {"SHA256SUMS", "https://example.invalid/SHA256SUMS", "", "uploaded", "1"}},
         no_checksum},
        {"sums not uploaded", {with([](asset& a) { a.digest = ""; }), {"SHA256SUMS", sums_url, "", "new", "1"}}, no_checksum},
        {"later asset wins", {with([](asset& a) { a.size = "0"; }), good}, installable},
        {"later bad asset wins", {good, with([](asset& a) { a.size = "0"; })}, no_package},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        serve_latest(200, release_json(tag, r.assets));
        updater_info info = run_check();
        EXPECT_EQ(info.state, 3);
        if (!r.message.empty()) {
            EXPECT_EQ(info.message, r.message);
        }
        // An empty message stands for an installable row too, so the size limit row is still held
        // to can_install 1.
        EXPECT_EQ(info.can_install, r.message == installable || r.message.empty());
        EXPECT_STREQ(info.version, "1.4.0");
        EXPECT_EQ(info.page, page(tag));
    }
    // Assets that are not a list of objects offer nothing.
    for (const char* body : {R"({"tag_name": "v1.4.0", "assets": {"name": "x"}})",
                             R"({"tag_name": "v1.4.0", "assets": [1, 2]})", R"({"tag_name": "v1.4.0"})"}) {
        // These bodies carry no publication date, so only the part of the message about the
        // package is looked for.
        serve_latest(200, body);
        updater_info info = run_check();
        EXPECT_EQ(info.state, 3);
        EXPECT_NE(std::string(info.message).find("but it has no package for this system"), std::string::npos) << info.message;
    }
}

TEST_F(Check, AnUnwritableFolderIsNamed) {
    // A folder that does not exist refuses the probe file even when the tests run as root, which
    // permission bits would not do. The asset itself is good, so the folder is the only thing in
    // the way of an install.
    updater_set_exe_path("/nonexistent-quill-folder/quillport");
    serve_latest(200, release_json("v2.0.0", {good_asset("v2.0.0")}));
    updater_info info = run_check();
    EXPECT_EQ(info.state, 3);
    EXPECT_EQ(info.can_install, 0);
    EXPECT_EQ(std::string(info.message),
              "Version 2.0.0 is out (published 2024-05-06), but this program's folder (/nonexistent-quill-folder/) "
              "cannot be written: download it from " + page("v2.0.0"));
    // The probe file is gone again in a folder that can be written.
    updater_set_exe_path(exe.c_str());
    // The server still offers 2.0.0 with its package, so this check gets as far as trying the
    // folder.
    run_check();
    EXPECT_FALSE(file_exists(exe + ".new"));
}

// 23:30 UTC on 6 May is 08:30 on the 7th nine hours east. 30 February 2024 becomes 1 March, and
// eleven hours west of 10:00 that day is 23:00 on 29 February. Second 60 rolls over into the new
// year before the zone is applied. Text that is no usable date, or lies before 1970, is shown as
// its first ten characters without conversion.
TEST_F(Check, PublicationDateIsShownAsTheLocalDate) {
    // The instant is UTC and the date the machine's own, in zones east and west of it.
    struct row {
        // POSIX zone notation, where the sign counts the hours from local time to UTC: "<+09>-9"
        // is east of UTC and "<-05>5" is west of it.
        const char* zone;
        const char* published;
        const char* shown;
    } rows[] = {
        {"<+09>-9", "2024-05-06T23:30:00Z", "2024-05-07"},
        {"<-05>5", "2024-05-06T02:00:00Z", "2024-05-05"},
        {"<-01>1", "2024-01-01T00:30:00Z", "2023-12-31"},
        {"<+09>-9", "2024-05-06T14:59:59Z", "2024-05-06"},
        {"<+09>-9", "2024-05-06T15:00:00Z", "2024-05-07"},
        {"<+09>-9", "2024-02-30T10:00:00Z", "2024-03-01"},  // normalised by the time conversion
        {"<-11>11", "2024-02-30T10:00:00Z", "2024-02-29"},
        {"<+09>-9", "2023-12-31T23:59:60Z", "2024-01-01"},
        {"<-05>5", "2023-12-31T23:59:60Z", "2023-12-31"},
        {"<+09>-9", "garbage-date-text", "garbage-da"},
        {"<+09>-9", "2024-13-01T00:00:00Z", "2024-13-01"},
        {"<+09>-9", "1969-12-31T20:00:00Z", "1969-12-31"},
        {"<+09>-9", "", ""},
    };
    // TZ belongs to the whole process, so the destructor puts UTC back however the test is left;
    // later tests compare dates too.
    struct utc_again {
        ~utc_again() {
            setenv("TZ", "UTC", 1);
            tzset();
        }
    } restore;
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.zone) + " " + r.published);
        setenv("TZ", r.zone, 1);
        // Makes the C library take up the changed TZ; this has to come before the check turns the
        // date into local time.
        tzset();
        serve_latest(200, release_json("v2.0.0", {}, r.published));
        updater_info info = run_check();
        // The release has no assets, so the message goes on about the missing package; only its
        // beginning up to the date is compared.
        std::string expect = std::string("Version 2.0.0 is out (published ") + r.shown + ")";
        EXPECT_EQ(std::string(info.message).substr(0, expect.size()), expect);
    }
}

// The server holds its answer back for 400 ms, which leaves time to see state 1 and to call
// updater_check again while the first check is still waiting. One logged request at the end shows
// that the second call started nothing.
TEST_F(Check, SecondCheckWhileOneRunsDoesNothing) {
    route slow;
    slow.body = release_json("v1.3.5", {});
    slow.pause_at = 1;
    slow.pause_ms = 400;
    set_routes({{latest_path(), slow}});
    updater_check();
    updater_info info;
    updater_poll(&info);
    EXPECT_EQ(info.state, 1);
    EXPECT_STREQ(info.message, "Asking GitHub for the newest version...");
    updater_check();
    info = wait_done();
    EXPECT_STREQ(info.message, "You have the newest version (1.3.5).");
    EXPECT_EQ(request_log().size(), 1u);
    // Checking again is allowed once it ended.
    info = run_check();
    EXPECT_EQ(request_log().size(), 2u);
}

// Tries the install before any check, after a newer release without a checksum, and after an older
// release. Each time the state has to stay as it was.
TEST_F(Check, InstallDoesNothingUnlessTheCheckFoundAnInstallableRelease) {
    updater_install();  // state 0
    updater_info info;
    updater_poll(&info);
    EXPECT_EQ(info.state, 0);
    asset no_sum = good_asset("v2.0.0");
    no_sum.digest = "";
    serve_latest(200, release_json("v2.0.0", {no_sum}));
    info = run_check();
    ASSERT_EQ(info.state, 3);
    ASSERT_EQ(info.can_install, 0);
    updater_install();
    updater_poll(&info);
    EXPECT_EQ(info.state, 3);
    serve_latest(200, release_json("v1.0.0", {good_asset("v1.0.0")}));
    info = run_check();
    ASSERT_EQ(info.state, 2);
    updater_install();
    updater_poll(&info);
    EXPECT_EQ(info.state, 2);
    // One request for each of the two checks: none of the three install calls fetched anything.
    EXPECT_EQ(request_log().size(), 2u);
}

// Runs the self-test three ways: with the build's version, with a given one and without a server.
// Reading the captured output also ends the capture, so each run starts a new one.
TEST_F(Check, SelftestPrintsWhatTheCheckFinds) {
    serve_latest(200, release_json("v1.3.5", {}));
    testing::internal::CaptureStdout();
    int rc = updater_selftest(nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "update: this build 1.3.5 (Linux), package " + pkg() + ", repository " QUILL_RELEASE_REPO
                   "\nupdate: You have the newest version (1.3.5).\n");

    // A version given to the self-test stands for the build's.
    updater_test_reset();
    serve_latest(200, release_json("v1.3.5", {}));
    testing::internal::CaptureStdout();
    rc = updater_selftest("v0.9", nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("this build 0.9 (Linux)"), std::string::npos) << out;
    EXPECT_STREQ(updater_version(), "0.9");
    EXPECT_STREQ(updater_edition(), "Linux");

    // No server: the error state and exit code 1.
    updater_test_reset();
    // Nothing is expected to listen on port 1, so the connection is refused at once, which curl
    // reports as error 7.
    updater_set_endpoints("https://127.0.0.1:1", "https://127.0.0.1:1", g_env.ca_file.c_str());
    testing::internal::CaptureStdout();
    rc = updater_selftest(nullptr, nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1);
    // The leading line break ties the message to the start of a line of its own, after the line
    // describing the build.
    EXPECT_NE(out.find("\nupdate: Could not reach GitHub: a connection could not be established while connecting "
                       "(curl error 7).\n"),
              std::string::npos)
        << out;
    // The 0.9 given to the run before no longer applies.
    EXPECT_STREQ(updater_version(), "1.3.5");
}

}  // namespace
