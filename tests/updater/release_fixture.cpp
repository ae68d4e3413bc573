/*
 * Runs a local release server for the updater tests and builds what it serves. A global
 * environment makes the certificates, starts two server processes and fills g_env before the first
 * test; the helpers take their paths and port from there. Tests steer the servers through two
 * files that both processes are given: set_routes() writes the answers and request_log() reads
 * back what was asked. UpdaterCase gives each test a new folder and a reset updater, and
 * serve_package() joins the zip, hash and JSON builders into one release.
 */
#include "release_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "updater/updater_test.h"

release_env g_env;

std::string base_url(int port) { return "https://127.0.0.1:" + std::to_string(port); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// An existing file is emptied and rewritten in place and keeps its mode; a new one is not
// executable until the caller runs chmod.
void write_file(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

static bool run(const std::string& cmd) {
    std::string full = cmd + " >/dev/null 2>&1";
    return system(full.c_str()) == 0;
}

std::string json_quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

static std::string routes_file() { return g_env.dir + "/routes.json"; }
static std::string log_file() { return g_env.dir + "/requests.log"; }

void set_routes(const std::map<std::string, route>& routes) {
    std::string j = "{";
    for (const auto& [path, r] : routes) {
        if (j.size() > 1) j += ",";
        j += json_quote(path) + ":{\"status\":" + std::to_string(r.status);
        // A body_file wins over body, which is then not written at all.
        if (!r.body_file.empty())
            j += ",\"body_file\":" + json_quote(r.body_file);
        else
            j += ",\"body\":" + json_quote(r.body);
        j += ",\"headers\":{";
        bool first = true;
        for (const auto& [k, v] : r.headers) {
            j += (first ? "" : ",") + json_quote(k) + ":" + json_quote(v);
            first = false;
        }
        j += "}";
        if (r.no_length) j += ",\"no_length\":true";
        // Zero is a real position here and for pause_at; only a negative value leaves the key out.
        if (r.truncate >= 0) j += ",\"truncate\":" + std::to_string(r.truncate);
        if (r.pause_at >= 0) j += ",\"pause_at\":" + std::to_string(r.pause_at) + ",\"pause_ms\":" + std::to_string(r.pause_ms);
        if (r.echo) j += ",\"echo\":true";
        if (r.echo_tag) j += ",\"echo_tag\":true";
        j += "}";
    }
    j += "}";
    // Written aside and renamed over the old map, so a server reading at that moment gets either
    // the old map or the new one, never half of one.
    std::string tmp = routes_file() + ".tmp";
    write_file(tmp, j);
    rename(tmp.c_str(), routes_file().c_str());
}

std::vector<std::string> request_log() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_file()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void clear_request_log() { write_file(log_file(), ""); }

// ---------------------------------------------------------------------------------------

uint32_t crc32_of(const std::string& data) {
    // CRC-32 as zip uses it, one bit at a time: reflected polynomial, all ones at the start,
    // inverted at the end. Empty data gives 0, "123456789" gives 0xCBF43926.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Hashes with the openssl command, not the updater's own code, so an error there cannot cancel
// itself out. With -r the digest comes first on the line, hence the first 64 characters; if the
// command fails the result is shorter or empty.
std::string sha256_of(const std::string& data) {
    std::string path = g_env.dir + "/sha.in";
    write_file(path, data);
    std::string cmd = std::string(QUILL_OPENSSL) + " dgst -sha256 -r " + path;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[128] = {};
    if (p) {
        if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
        pclose(p);
    }
    return std::string(buf).substr(0, 64);
}

// Low byte first, as zip and DEFLATE want it, whatever the machine's own order: 0x1234 is written
// as 34 12.
static void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}
static void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Raw DEFLATE made of stored blocks.
static std::string deflate_stored(const std::string& data) {
    std::string out;
    size_t pos = 0;
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The
    // test sits at the end so that empty data still gets its one final block, 01 00 00 FF FF.
    do {
        size_t n = std::min<size_t>(65535, data.size() - pos);
        bool last = pos + n == data.size();
        out += static_cast<char>(last ? 1 : 0);
        put16(out, static_cast<uint32_t>(n));
        // The length is repeated with its bits inverted, which a decoder checks.
        put16(out, static_cast<uint32_t>(~n & 0xFFFF));
        out += data.substr(pos, n);
        pos += n;
    } while (pos < data.size());
    return out;
}

// One pass writes each member's local header and data to z and its directory entry to dir; dir and
// the end record follow the last member. Both headers get the same flags, CRC and sizes.
std::string make_zip(const std::vector<zip_file>& files) {
    std::string z, dir;
    for (const auto& f : files) {
        std::string packed = f.method == 8 ? deflate_stored(f.data) : f.data;
        // bad_crc flips one bit of the recorded checksum and leaves the data intact, so only a
        // reader that checks the CRC notices.
        uint32_t crc = crc32_of(f.data) ^ (f.bad_crc ? 1u : 0u);
        // Taken before the header is appended: the directory entry must point at the start of this
        // member's local header.
        uint32_t offset = static_cast<uint32_t>(z.size());
        // Only the flag is set; the data itself is not encrypted.
        uint32_t flags = f.encrypted ? 1 : 0;
        put32(z, 0x04034b50);
        put16(z, 20);
        put16(z, flags);
        put16(z, static_cast<uint32_t>(f.method));
        put32(z, 0);
        put32(z, crc);
        put32(z, static_cast<uint32_t>(packed.size()));
        put32(z, static_cast<uint32_t>(f.data.size()));
        put16(z, static_cast<uint32_t>(f.name.size()));
        put16(z, 0);
        z += f.name;
        z += packed;
        put32(dir, 0x02014b50);
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, flags);
        put16(dir, static_cast<uint32_t>(f.method));
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, static_cast<uint32_t>(packed.size()));
        put32(dir, static_cast<uint32_t>(f.data.size()));
        put16(dir, static_cast<uint32_t>(f.name.size()));
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, offset);
        dir += f.name;
    }
    // Read before dir is appended, since the end record needs the place where the directory
    // starts.
    uint32_t dir_offset = static_cast<uint32_t>(z.size());
    z += dir;
    put32(z, 0x06054b50);
    put16(z, 0);
    put16(z, 0);
    put16(z, static_cast<uint32_t>(files.size()));
    put16(z, static_cast<uint32_t>(files.size()));
    put32(z, static_cast<uint32_t>(dir.size()));
    put32(z, dir_offset);
    put16(z, 0);
    return z;
}

// Bytes after the end of an ELF image do not stop it from running, so "OLD" and "NEW" give two
// working programs that differ.
std::string program_bytes(const std::string& marker) { return read_file(QUILL_FAKE_PROG) + marker; }

std::string download_url(const std::string& tag, const std::string& name) {
    return base_url(g_env.port) + "/" QUILL_RELEASE_REPO "/releases/download/" + tag + "/" + name;
}

std::string latest_path() { return "/repos/" QUILL_RELEASE_REPO "/releases/latest"; }

// Repeats key names where they must not count: a tag_name under author, a name and size under
// uploader, quotes and brackets in the notes. A reader that takes a key at any depth picks up
// v99.0 or "not-this".
std::string release_json(const std::string& tag, const std::vector<asset>& assets, const std::string& published) {
    std::string j = "{\n  \"url\": \"x\", \"tag_name\": " + json_quote(tag) +
                    ",\n  \"html_url\": " + json_quote(base_url(g_env.port) + "/" QUILL_RELEASE_REPO "/releases/tag/" + tag) +
                    ",\n  \"author\": {\"login\": \"someone\", \"tag_name\": \"v99.0\"},\n  \"published_at\": " +
                    json_quote(published) + ",\n  \"assets\": [";
    for (size_t i = 0; i < assets.size(); i++) {
        const asset& a = assets[i];
        j += i ? ",\n    {" : "\n    {";
        j += "\"url\": \"https://example.invalid/api\", \"name\": " + json_quote(a.name);
        j += ", \"uploader\": {\"name\": \"not-this\", \"size\": 1}";
        if (!a.state.empty()) j += ", \"state\": " + json_quote(a.state);
        // Inserted without quotes, so a test can pass any JSON text as the size.
        if (!a.size.empty()) j += ", \"size\": " + a.size;
        if (!a.digest.empty()) j += ", \"digest\": " + json_quote(a.digest);
        j += ", \"browser_download_url\": " + json_quote(a.url.empty() ? download_url(tag, a.name) : a.url) + "}";
    }
    return j + "\n  ],\n  \"body\": \"notes with \\\"quotes\\\" and [brackets] {braces}\"\n}\n";
}

// ---------------------------------------------------------------------------------------

void UpdaterCase::SetUp() {
    // Counts across the whole run, so a second SetUp() inside one test also gets a new folder.
    static int counter;
    std::string in = g_env.dir + "/case" + std::to_string(++counter) + "/";
    mkdir(in.c_str(), 0755);
    place_program(in);
}

void UpdaterCase::place_program(const std::string& in) {
    folder = in;
    exe = folder + "quillport";
    old_program = program_bytes("OLD");
    write_file(exe, old_program);
    chmod(exe.c_str(), 0755);
    write_file(folder + "README.txt", old_readme);
    // The reset comes before the settings and updater_startup() after them, so it starts with this
    // case's version, endpoints and program.
    updater_test_reset();
    // The cases compare releases with a build of 1.3.5, whatever this build's version is.
    updater_set_build_version("v1.3.5");
    updater_set_endpoints(base_url(g_env.port).c_str(), base_url(g_env.port).c_str(), g_env.ca_file.c_str());
    updater_set_exe_path(exe.c_str());
    updater_startup();
    set_routes({});
    clear_request_log();
}

// One member uses method 8 and the other method 0, so an install has to unpack both kinds.
std::vector<zip_file> UpdaterCase::good_files() {
    return {{"quillport/quillport", program_bytes("NEW"), 8}, {"quillport/README.txt", "new readme\n", 0}};
}

std::string UpdaterCase::serve_package(const std::string& tag, const std::vector<zip_file>& files, bool digest,
                                       bool sums) {
    std::string pkg = make_zip(files);
    std::string pkg_file = folder + "served.zip";
    write_file(pkg_file, pkg);
    std::string name = updater_package_name();
    std::string hash = sha256_of(pkg);
    // With digest and sums both false the release offers no checksum at all.
    asset a{name, "", digest ? "sha256:" + hash : "", "uploaded", std::to_string(pkg.size())};
    std::vector<asset> assets{a};
    std::map<std::string, route> routes;
    if (sums) {
        assets.push_back({"SHA256SUMS", "", "", "uploaded", "100"});
        route s;
        // Another file's line comes first, so the right hash is found only by its name.
        s.body = std::string(64, '0') + "  other.zip\n" + hash + "  " + name + "\n";
        routes["/" QUILL_RELEASE_REPO "/releases/download/" + tag + "/SHA256SUMS"] = s;
    }
    route latest;
    latest.body = release_json(tag, assets);
    routes[latest_path()] = latest;
    route p;
    // Served from a file, as the zip's raw bytes would not survive as JSON text.
    p.body_file = pkg_file;
    routes["/" QUILL_RELEASE_REPO "/releases/download/" + tag + "/" + name] = p;
    set_routes(routes);
    return pkg;
}

// Compares with old_program, so a fixture that puts in another program must update that as well.
// EXPECT_TRUE keeps a failure from printing the whole binary.
void UpdaterCase::expect_untouched() {
    EXPECT_TRUE(read_file(exe) == old_program) << "the program was changed";
    EXPECT_EQ(read_file(folder + "README.txt"), old_readme);
    EXPECT_FALSE(file_exists(exe + ".new"));
    EXPECT_FALSE(file_exists(folder + "README.txt.new"));
    EXPECT_FALSE(file_exists(exe + ".old"));
}

int run_captured(const std::vector<std::string>& args, std::string* out, const std::vector<std::string>& env) {
    out->clear();
    int pipe_fd[2];
    if (args.empty() || pipe(pipe_fd) != 0) return -1;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output is captured; error output stays with the test's own.
        dup2(pipe_fd[1], 1);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        // putenv keeps the pointer rather than a copy, which is enough because execv follows at
        // once in the child.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // process.
        _exit(127);
    }
    // The parent's write end must be closed, or the read below would never see the end of the
    // output.
    close(pipe_fd[1]);
    if (pid < 0) {
        close(pipe_fd[0]);
        return -1;
    }
    char buf[4096];
    // Reads to the end before waiting: a child with more output than the pipe holds would block,
    // and waitpid with it. The end comes only when every process holding the write end has closed
    // it, a restarted program included.
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    close(pipe_fd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by SIGKILL gives 128 + 9 = 137, as a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

updater_info wait_done() {
    updater_info info{};
    // Gives up after 3000 polls 5 ms apart, about 15 seconds; the failure is recorded and the
    // caller still gets the last state.
    for (int i = 0; i < 3000; i++) {
        updater_poll(&info);
        if (info.state != UPDATER_CHECKING && info.state != UPDATER_INSTALLING) return info;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the updater did not finish: " << info.message;
    return info;
}

updater_info run_check() {
    updater_check();
    return wait_done();
}

updater_info run_install() {
    updater_install();
    return wait_done();
}

// ---------------------------------------------------------------------------------------

struct server_proc {
    FILE* out = nullptr;
    int pid = 0;
};
static server_proc g_servers[2];

static int start_server(server_proc* s, const std::string& cert, const std::string& key) {
    // exec makes the shell become the server, so no shell is left between this process and it.
    std::string cmd = "exec " + std::string(QUILL_PYTHON) + " " QUILL_SERVER_SCRIPT " " + routes_file() + " " + cert + " " + key +
                      " " + log_file();
    s->out = popen(cmd.c_str(), "r");
    if (!s->out) return 0;
    int port = 0, pid = 0;
    // Blocks until the server prints its port and pid, so no fixed wait is needed. 0 means
    // failure, and SetUp asserts on it.
    if (fscanf(s->out, "%d %d", &port, &pid) != 2) return 0;
    s->pid = pid;
    return port;
}

// A failed ASSERT leaves SetUp early, so TearDown tests each piece before it ends or removes it.
class release_environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
        char templ[] = "/tmp/quill-updater-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        g_env.dir = templ;
        const std::string d = g_env.dir + "/";
        const std::string ossl = QUILL_OPENSSL;
        write_file(d + "ca.cnf",
                   "[req]\ndistinguished_name = dn\nx509_extensions = v3_ca\nprompt = no\n[dn]\nCN = Quillport Test CA\n"
                   "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                   "subjectKeyIdentifier = hash\n");
        write_file(d + "leaf.cnf", "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = 127.0.0.1\n");
        write_file(d + "good.ext", "subjectAltName = IP:127.0.0.1\nbasicConstraints = CA:FALSE\n"
                                   "extendedKeyUsage = serverAuth\n");
        // Both leaf certificates share the same subject and CA and differ only in subjectAltName,
        // so this one can be refused for its host name alone.
        write_file(d + "wrong.ext", "subjectAltName = DNS:wrong.invalid\nbasicConstraints = CA:FALSE\n"
                                    "extendedKeyUsage = serverAuth\n");
        // -nodes leaves the keys without a passphrase, so nothing has to be typed when they are
        // loaded.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        ASSERT_TRUE(run(ossl + " req -x509 -config " + d + "ca.cnf" + ec + " -keyout " + d + "ca.key -out " + d +
                        "ca.pem -days 2"));
        for (const char* leaf : {"good", "wrong"}) {
            std::string l = d + leaf;
            ASSERT_TRUE(run(ossl + " req -new -config " + d + "leaf.cnf" + ec + " -keyout " + l + ".key -out " + l + ".csr"));
            ASSERT_TRUE(run(ossl + " x509 -req -in " + l + ".csr -CA " + d + "ca.pem -CAkey " + d +
                            "ca.key -CAcreateserial -days 2 -out " + l + ".pem -extfile " + l + ".ext"));
        }
        g_env.ca_file = d + "ca.pem";
        set_routes({});
        clear_request_log();
        g_env.port = start_server(&g_servers[0], d + "good.pem", d + "good.key");
        g_env.wrong_port = start_server(&g_servers[1], d + "wrong.pem", d + "wrong.key");
        ASSERT_GT(g_env.port, 0);
        ASSERT_GT(g_env.wrong_port, 0);
        // Programs started by the tests inherit this. In local time at UTC-8 the default release
        // time, 07:08 on 2024-05-06, would fall on the day before.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        for (auto& s : g_servers) {
            // The signal goes first because pclose waits for the process to end.
            if (s.pid > 0) kill(s.pid, SIGTERM);
            if (s.out) pclose(s.out);
            s = {};
        }
        if (!g_env.dir.empty()) {
            std::string cmd = "rm -rf '" + g_env.dir + "'";
            if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", g_env.dir.c_str());
        }
    }
};

// Registered during static initialisation, so linking this file in is enough; googletest owns the
// object and deletes it.
static ::testing::Environment* const g_release_env = ::testing::AddGlobalTestEnvironment(new release_environment);
