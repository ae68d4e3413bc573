// The release updater: asks GitHub for the newest release, downloads the package, checks
// its SHA-256 and replaces the running program, only when the user asks. The network
// work runs on detached worker threads named "update"; everything here is called from
// the main thread, which never waits for the network.
#pragma once
#include <cstdint>

// The record the menu copies once per frame (728 bytes).
struct updater_info {
    int32_t state;        // UPDATER_* below; 0 at start
    int32_t can_install;  // 1 when the found release can be installed here
    char version[64];     // the found release's displayed version
    char page[256];       // the release's web page
    char message[400];    // one sentence for the user
};
static_assert(sizeof(updater_info) == 728, "updater_info layout");

enum {
    UPDATER_IDLE = 0,        // nothing asked yet
    UPDATER_CHECKING = 1,
    UPDATER_NO_UPDATE = 2,   // no release, the newest version, or a newer build
    UPDATER_AVAILABLE = 3,   // can_install tells whether it can be installed here
    UPDATER_INSTALLING = 4,  // downloading and installing
    UPDATER_AVAILABLE2 = 5,  // accepted by updater_install like 3; nothing sets it
    UPDATER_INSTALLED = 6,   // restart to use it
    UPDATER_ERROR = 7,
};

// Finds the program's path and removes the leftovers of an interrupted install. Once, at
// start.
void updater_startup();
// Starts a check in the background, unless a check or an install is running.
void updater_check();
// Starts the download and install in the background when the last check found an
// installable release (state 3 or 5 with can_install).
void updater_install();
// Copies the public record; while installing, the message shows the progress.
void updater_poll(updater_info* out);
// The build's version as shown ("1.3.5").
const char* updater_version();
// The system this build is for ("Linux").
const char* updater_edition();
// The front end's touch mode; no effect in this build.
void updater_set_touch(int flag);
// Cancels a running download and takes the file-swap lock for good, so the process never
// ends in the middle of replacing the program. First thing at shutdown.
void updater_shutdown();
// Starts the program's file again with args[1..] (up to a null element) as its arguments.
// 1 when the process started, else 0.
int updater_restart(char* const* args);
// The console modes: --update-check (both null) and --update-test VERSION [args...]
// (the version, and a vector of the program's name, at most 32 args and a null).
// Returns the process's exit code.
int updater_selftest(const char* version, char* const* args);
