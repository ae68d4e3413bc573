// A local stand-in for GitHub: certificates made at start, two HTTPS servers on loopback
// (one with a certificate for 127.0.0.1, one whose certificate names another host), the
// updater pointed at the first, and helpers to build releases, packages and a scratch
// program folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "updater/updater.h"

struct release_env {
    std::string dir;      // the suite's temporary folder
    std::string ca_file;  // the test CA
    int port = 0;         // the good server
    int wrong_port = 0;   // the server whose certificate names another host
};
extern release_env g_env;

std::string base_url(int port);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);

// One answer of the server.
struct route {
    int status = 200;
    std::string body;
    std::string body_file;
    std::map<std::string, std::string> headers;
    bool no_length = false;
    int truncate = -1;
    int pause_at = -1;
    int pause_ms = 0;
    bool echo = false;
    bool echo_tag = false;  // the body is a release tagged "user agent|accept"
};
// Replaces the server's whole map of answers.
void set_routes(const std::map<std::string, route>& routes);
// The paths requested since the last clear.
std::vector<std::string> request_log();
void clear_request_log();

std::string json_quote(const std::string& s);

// A zip member; method 8 is written as stored DEFLATE blocks.
struct zip_file {
    std::string name;
    std::string data;
    int method = 0;
    bool encrypted = false;
    bool bad_crc = false;
};
std::string make_zip(const std::vector<zip_file>& files);
uint32_t crc32_of(const std::string& data);
std::string sha256_of(const std::string& data);

// The fake program's bytes (an ELF of this machine) with a marker appended.
std::string program_bytes(const std::string& marker);

// The release's asset of the latest-release answer.
struct asset {
    std::string name;
    std::string url;     // empty: the release's download address for the name
    std::string digest;  // empty: none given
    std::string state = "uploaded";
    std::string size;    // JSON text of the size; empty: none given
};
std::string download_url(const std::string& tag, const std::string& name);
std::string release_json(const std::string& tag, const std::vector<asset>& assets,
                         const std::string& published = "2024-05-06T07:08:09Z");
std::string latest_path();

// A test case's own folder with the program "quillport" (marker "OLD") and its README,
// the updater reset and pointed at it.
class UpdaterCase : public ::testing::Test {
  protected:
    void SetUp() override;
    // The old program and its README in `in` (an existing folder, ending in "/"), the
    // updater reset and started with that program.
    void place_program(const std::string& in);
    std::string folder;  // ends in "/"
    std::string exe;
    std::string old_program;
    static constexpr const char* old_readme = "old readme\n";

    // Serves release `tag` with a package holding `files`; the asset's digest and the
    // SHA256SUMS file as asked. Returns the package.
    std::string serve_package(const std::string& tag, const std::vector<zip_file>& files, bool digest, bool sums);
    // The standard good package: the program (marker "NEW") and "new readme\n".
    std::vector<zip_file> good_files();
    // The program and its README are as they were and nothing of an install is left.
    void expect_untouched();
};

// Runs a program with `args` (no shell between) and the "NAME=VALUE" entries of `env`
// added to its environment, waits for it and for every process it started that keeps its
// output open; its exit code (128 + the signal when one ended it) and output.
int run_captured(const std::vector<std::string>& args, std::string* out, const std::vector<std::string>& env = {});

// Runs a check or an install to its end through the public interface.
updater_info run_check();
updater_info run_install();
updater_info wait_done();
