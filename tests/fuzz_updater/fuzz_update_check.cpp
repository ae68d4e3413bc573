// The release check over any reply: the JSON scan, the version comparison and the checks
// of the addresses, on the updater's own thread, as the Updates tab runs it.
#include "tests/fuzz/fuzz_reach.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz_updater/fuzz_http.h"
#include "updater/updater.h"
#include "updater/updater_test.h"
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <unistd.h>

// Feeds each fuzz input to the updater as the reply to its release check and waits until the check
// ends. Setup runs once: it either writes the seed files and exits, or makes a scratch folder
// whose path later stands in for the program's. For each input the updater is reset, then given
// the program path and the answer, all before the check starts. The polled result must hold
// terminated strings.
static std::string dir_path, exe_path;

// dir_path is built before atexit registers this handler, so it is destroyed only after the
// handler has run.
static void remove_dir() { rmdir(dir_path.c_str()); }

static std::string release(const char* tag, const char* extra) {
    std::string base = std::string("https://github.com/quillport/quillport/releases/download/") + tag + "/";
    return std::string("{\"url\":\"x\",\"tag_name\":\"") + tag +
           "\",\"html_url\":\"https://github.com/quillport/quillport/releases/tag/" + tag +
           "\",\"published_at\":\"2026-02-03T04:05:06Z\",\"assets\":[" +
           "{\"name\":\"SHA256SUMS\",\"state\":\"uploaded\",\"size\":100,\"browser_download_url\":\"" + base +
           "SHA256SUMS\"},{\"name\":\"quillport-fuzz.zip\",\"state\":\"uploaded\",\"size\":123456,"
           "\"digest\":\"sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\","
           "\"browser_download_url\":\"" + base + "quillport-fuzz.zip\"}" + extra + "],\"body\":\"notes \\u00e9\\n\"}";
}

static void write_seeds() {
    fuzz_seed("newer.json", release("v9.1.2", ""));
    fuzz_seed("older.json", release("v0.9", ",{\"name\":\"other\",\"size\":1}"));
    fuzz_seed("escapes.json", "{\"tag_name\":\"v2\\u0000\\\"\",\"assets\":[{\"name\":\"quillport-fuzz.zip\"}]}");
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (fuzz_seeds_dir()) {
        write_seeds();
        exit(0);
    }
    // The program the check would replace: a name in a folder of its own, never made.
    char shm[] = "/dev/shm/quill-fuzz-update-XXXXXX", tmp[] = "/tmp/quill-fuzz-update-XXXXXX";
    // mkdtemp fills in the template and returns that same stack buffer, so the name is copied into
    // dir_path before this function returns.
    char* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir) abort();
    dir_path = dir;
    exe_path = dir_path + "/quillport";
    atexit(remove_dir);
    fuzz_reach_init("fuzz_update_check", "a release that can be installed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    updater_test_reset();
    updater_set_exe_path(exe_path.c_str());
    fuzz_http_answer(data, size);
    updater_check();
    updater_info now;
    // The state is tested only after a poll, as now holds nothing before the first one.
    do {
        sched_yield();
        updater_poll(&now);
    } while (now.state == UPDATER_CHECKING);
    // The search stops at the array's size, so a missing terminator is found without reading past
    // the field.
    if (!memchr(now.message, 0, sizeof now.message) || !memchr(now.version, 0, sizeof now.version)) abort();
    fuzz_reach(now.can_install != 0);
    return 0;
}
