// What the updater's tests reach beyond the public interface: a local server in place of
// GitHub, a scratch program in place of the running one, and a few internals. The
// program itself never calls these.
#pragma once
#include <cstddef>
#include <cstdint>

// Addresses used in place of "https://" + the API host and "https://" + the web host
// (e.g. "https://127.0.0.1:4443", no final "/"), and the certificate authorities to
// trust (null: the system's). Null bases restore the built-in hosts.
void updater_set_endpoints(const char* api_base, const char* web_base, const char* ca_file);
// The build's own version in place of the one it was built with (null: back to that
// one), for a test program that stands for another build.
void updater_set_build_version(const char* version);
// The program file to check against and replace (empty: find it again at start-up).
void updater_set_exe_path(const char* path);
// Back to the state at start: record, results, version override, cancel flag, hooks.
void updater_test_reset();
// Called at the named points of the install: "locked" once the swap lock is held and
// the new files are written, "rename" before each rename, "link" before the program gets
// its ".old" name and "copy" before it is copied there instead (from, to). A non-zero
// result makes that step fail; at "link" as on a file system without hard links.
typedef int (*updater_fault_fn)(const char* event, const char* from, const char* to);
void updater_set_fault_hook(updater_fault_fn fn);
// Sets the cancel flag as shutdown does, without taking the swap lock.
void updater_test_set_cancel(int flag);

// The package and checksum asset names of this build.
const char* updater_package_name();
// Release version r against build version b: +1 r newer, 0 equal, -1 b newer.
int updater_test_compare(const char* r, const char* b);
// The string member `name` of the JSON object text, decoded as the check decodes it.
void updater_test_json_string(const char* json, const char* name, char* out, size_t size);
// 1 when the address is a download of the release tag in the repository.
int updater_test_release_download(const char* address, const char* tag);
// SHA-256 of data as 64 lowercase hexadecimal digits.
void updater_test_sha256(const uint8_t* data, size_t size, char out[65]);
// The member of a zip image (malloc'd, the caller frees it) or null.
uint8_t* updater_test_zip_entry(const uint8_t* zip, size_t size, const char* name, size_t* out_size);
