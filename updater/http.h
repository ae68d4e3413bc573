// A blocking HTTPS client for the updater: one GET at a time on libcurl, the whole
// body in memory. Refuses anything that is not https, also after redirects, always
// verifies the server's certificate and name, bounds the body, reports progress and
// can be cancelled from the progress callback.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes received so far, the total (Content-Length, or -1 when the server sent none).
// A non-zero result stops the transfer.
typedef int (*http_progress_fn)(void* user, uint64_t got, int64_t total);

struct http_req {
    const char* url;           // UTF-8; only https addresses are accepted
    const char* accept;        // value of an Accept header; null sends none
    const char* user_agent;    // null sends an empty one
    int32_t timeout_ms;        // connecting (name look-up and TLS included), and the
                               // longest stretch without a byte while transferring
    uint64_t max_size;         // largest body accepted; 0 means 64 MiB
    http_progress_fn progress; // after every chunk received, or null
    void* user;                // handed to progress
};

struct http_resp {
    int32_t status;   // the HTTP status; 0 on failure
    uint8_t* body;    // malloc'd, followed by a 0 byte; null on failure; the caller frees it
    uint64_t length;  // without the added 0 byte
    char error[256];  // empty on success, else the reason
};

enum { HTTP_DEFAULT_MAX = 64 * 1024 * 1024 };

// Starts the network library once; 1, or 0 with the reason in error when given.
int http_init(char* error, size_t error_size);
// One GET, blocking until it is complete, failed or cancelled. 1 when a response was
// received, whatever its status; 0 with resp->error set and no body.
int http_request(const http_req* req, http_resp* resp);

// Tests only: the certificate authorities to trust instead of the system's (a path, or
// null for the system's). Verification stays on.
void http_set_ca_file(const char* path);
