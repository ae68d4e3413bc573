// HTTPS GET on libcurl for the updater.
#include "updater/http.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Performs blocking HTTPS GETs with a fresh libcurl handle for each request and collects the body
// in memory. http_request checks the address, sets the options and runs the transfer, while the
// callbacks share one http_xfer on its stack. A callback that stops the transfer records the cause
// there, because curl then reports only a general abort or write error; those flags are therefore
// read before curl's own code. Failures after start-up pass through fail, which drops a partial
// body. The library is started once per process, and a certificate file has to be set before the
// request it is meant for.
static std::atomic<int> g_ready{0};
static std::once_flag g_init_once;
// Written only inside the call_once, so a failed start is remembered and not tried again.
static CURLcode g_init_result = CURLE_OK;
// Empty means curl's default trust store. No lock guards it, so set it while no request is being
// prepared.
static char g_ca_file[1024];

void http_set_ca_file(const char* path) {
    snprintf(g_ca_file, sizeof g_ca_file, "%s", path ? path : "");
}

int http_init(char* error, size_t error_size) {
    // Concurrent first callers wait here until the one start has finished, then all read the same
    // result.
    std::call_once(g_init_once, [] { g_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    int ok = g_init_result == CURLE_OK;
    if (ok) g_ready = 1;
    if (error && error_size) snprintf(error, error_size, "%s", ok ? "" : "the network library could not be started");
    return ok;
}

// One transfer's bookkeeping, seen by the callbacks.
struct http_xfer {
    const http_req* req;
    http_resp* resp;
    CURL* curl;
    // The request's limit with 0 already replaced by the default, so the callbacks need no special
    // case.
    uint64_t max_size;
    uint64_t cap;       // bytes allocated for the body, its 0 byte included
    std::chrono::steady_clock::time_point last_byte;  // of the response, or the start
    int headers_seen;   // any response header line arrived
    int body_seen;      // any body byte arrived
    int too_large;
    int stalled;        // no byte for the timeout
    int cancelled;
    int no_memory;
};

// Header text is ignored; a line only proves that the server is answering and restarts the silence
// clock. Returning the full byte count tells curl to go on.
static size_t on_header(char* data, size_t size, size_t count, void* user) {
    (void)data;
    http_xfer* x = static_cast<http_xfer*>(user);
    x->headers_seen = 1;
    x->last_byte = std::chrono::steady_clock::now();
    return size * count;
}

// Called about once a second also while nothing arrives: ends a transfer that has been
// silent for the timeout, however long it has run before.
static int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    http_xfer* x = static_cast<http_xfer*>(user);
    auto silent = std::chrono::steady_clock::now() - x->last_byte;
    // A timeout of 0 or less turns this check off. With 20000, a transfer whose last byte came at
    // second 5 is stopped at the first tick after second 25.
    if (x->req->timeout_ms > 0 && silent > std::chrono::milliseconds(x->req->timeout_ms)) {
        x->stalled = 1;
        // A non-zero result makes curl abort; the flag lets http_request report a timeout instead.
        return 1;
    }
    return 0;
}

// Appends a chunk and keeps a 0 byte after the body. Any result other than the offered count makes
// curl end the transfer.
static size_t on_body(char* data, size_t size, size_t count, void* user) {
    http_xfer* x = static_cast<http_xfer*>(user);
    http_resp* r = x->resp;
    size_t n = size * count;
    x->body_seen = 1;
    x->last_byte = std::chrono::steady_clock::now();
    if (n == 0) return 0;
    // Counted on bytes received, so the limit also holds when the server announces no length.
    if (r->length + n > x->max_size) {
        x->too_large = 1;
        return 0;
    }
    if (r->length + n + 1 > x->cap) {
        // Doubling keeps the number of reallocations small: 16000 bytes held plus 1000 new need
        // 17001, so 16384 grows to 32768.
        uint64_t cap = x->cap ? x->cap : 16384;
        while (cap < r->length + n + 1) cap *= 2;
        // Still large enough, since the check above keeps length + n within max_size.
        if (cap > x->max_size + 1) cap = x->max_size + 1;
        // The result goes to its own variable: when realloc fails the old block is still in
        // r->body, where fail frees it.
        uint8_t* grown = static_cast<uint8_t*>(realloc(r->body, cap));
        if (!grown) {
            x->no_memory = 1;
            return 0;
        }
        r->body = grown;
        x->cap = cap;
    }
    memcpy(r->body + r->length, data, n);
    r->length += n;
    r->body[r->length] = 0;
    if (x->req->progress) {
        curl_off_t total = -1;
        if (curl_easy_getinfo(x->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK) total = -1;
        if (x->req->progress(x->req->user, r->length, total < 0 ? -1 : static_cast<int64_t>(total))) {
            x->cancelled = 1;
            return 0;
        }
    }
    return n;
}

// An unsupported protocol is reported as a redirect because check_address has already refused a
// first address that is not https.
static const char* reason_for(CURLcode c) {
    switch (c) {
    case CURLE_OPERATION_TIMEDOUT: return "the request timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "the server name could not be resolved";
    case CURLE_COULDNT_CONNECT: return "a connection could not be established";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return "the connection was reset";
    case CURLE_UNSUPPORTED_PROTOCOL: return "the server redirected to an address that is not https";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return "the secure connection failed (certificate or TLS)";
    default: return "the request failed";
    }
}

// Which part of the exchange was under way when the transfer failed.
static const char* stage_for(const http_xfer* x, CURLcode c) {
    // Tests run from the latest stage back to the earliest, so the furthest point reached wins.
    if (x->body_seen) return "reading the response";
    if (c == CURLE_UNSUPPORTED_PROTOCOL || x->headers_seen) return "waiting for the response";
    if (c == CURLE_SEND_ERROR) return "sending the request";
    curl_off_t connected = 0;
    // curl sets this time once the TLS handshake is done; 0 means the connection was not ready
    // yet.
    if (curl_easy_getinfo(x->curl, CURLINFO_APPCONNECT_TIME_T, &connected) == CURLE_OK && connected > 0)
        return c == CURLE_PARTIAL_FILE ? "reading the response" : "waiting for the response";
    return "connecting";
}

// Returns 0 so that callers can write return fail(...). The message is formatted before the body
// is freed.
static int fail(http_resp* r, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(r->error, sizeof r->error, fmt, ap);
    va_end(ap);
    free(r->body);
    r->body = nullptr;
    r->length = 0;
    r->status = 0;
    return 0;
}

// Parses the address; 1 when it is https with a host of 1 to 255 characters.
static int check_address(CURLU* u, const char* url) {
    if (!url || curl_url_set(u, CURLUPART_URL, url, 0) != CURLUE_OK) return 0;
    char* scheme = nullptr;
    char* host = nullptr;
    // curl_url_get allocates each string. Both start as null, so the frees below also hold when
    // the first call fails.
    int ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && strcmp(scheme, "https") == 0 &&
             strlen(host) >= 1 && strlen(host) <= 255;
    curl_free(scheme);
    curl_free(host);
    return ok;
}

int http_request(const http_req* req, http_resp* resp) {
    // Overwrites the whole struct without freeing, so a caller reusing it frees the earlier body
    // first.
    memset(resp, 0, sizeof *resp);
    if (!g_ready && !http_init(resp->error, sizeof resp->error)) return 0;

    CURLU* u = curl_url();
    if (!u) return fail(resp, "out of memory");
    if (!check_address(u, req->url)) {
        curl_url_cleanup(u);
        return fail(resp, "invalid request address");
    }
    CURL* c = curl_easy_init();
    if (!c) {
        curl_url_cleanup(u);
        return fail(resp, "out of memory");
    }

    http_xfer x{};
    x.req = req;
    x.resp = resp;
    x.curl = c;
    x.max_size = req->max_size ? req->max_size : static_cast<uint64_t>(HTTP_DEFAULT_MAX);

    char accept[320];
    curl_slist* headers = nullptr;
    // curl adds "Accept: */*" on its own; a header without a value removes it.
    if (req->accept)
        snprintf(accept, sizeof accept, "Accept: %.300s", req->accept);
    else
        snprintf(accept, sizeof accept, "Accept:");
    // curl_slist_append returns null on failure and leaves the list alone, so the old head is
    // replaced only after success.
    curl_slist* h1 = curl_slist_append(headers, accept);
    if (h1) headers = h1;
    if (!req->user_agent) {
        curl_slist* h2 = curl_slist_append(headers, "User-Agent;");  // sent empty
        if (h2) headers = h2;
    }
    if (!h1) {
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        curl_url_cleanup(u);
        return fail(resp, "out of memory");
    }

    // Hands over the very address that was checked, already parsed; it has to live until the
    // handle is cleaned up.
    curl_easy_setopt(c, CURLOPT_CURLU, u);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (g_ca_file[0]) {
        curl_easy_setopt(c, CURLOPT_CAINFO, g_ca_file);
        // Keeps the default certificate folder from being trusted in addition to the given file.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(c, CURLOPT_PROXY, "");  // the test server is on loopback
    }
    // Requests run on worker threads, where curl must not use signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req->timeout_ms));
    // Not a limit on the whole transfer: a slow but moving download of a large package
    // is never cut off, a silent one ends after the timeout.
    x.last_byte = std::chrono::steady_clock::now();
    // curl calls the tick function only when progress reporting is switched on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_tick);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    // Lets curl refuse early when the announced length is already too large.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(x.max_size));
    curl_easy_setopt(c, CURLOPT_USERAGENT, req->user_agent ? req->user_agent : nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);

    CURLcode rc = curl_easy_perform(c);
    int ok = 0;
    if (x.cancelled) {
        fail(resp, "cancelled");
    } else if (x.stalled) {
        fail(resp, "%s while %s (curl error %d)", reason_for(CURLE_OPERATION_TIMEDOUT), stage_for(&x, rc),
             static_cast<int>(CURLE_OPERATION_TIMEDOUT));
    } else if (x.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        fail(resp, "the answer is larger than expected");
    } else if (x.no_memory || rc == CURLE_OUT_OF_MEMORY) {
        fail(resp, "out of memory");
    } else if (rc != CURLE_OK) {
        char msg[200];
        snprintf(msg, sizeof msg, "%s while %s (curl error %d)", reason_for(rc), stage_for(&x, rc), static_cast<int>(rc));
        fail(resp, "%s", msg);
    } else {
        char* final_url = nullptr;
        long status = 0;
        // The final address belongs to the handle, so it is read before the clean-up.
        if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url) != CURLE_OK || !final_url ||
            strncmp(final_url, "https://", 8) != 0) {
            fail(resp, "the server redirected to an address that is not https");
        } else if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
            fail(resp, "the request failed while waiting for the response (curl error %d)",
                 static_cast<int>(CURLE_GOT_NOTHING));
        } else {
            // An empty answer allocates nothing in on_body; this one byte gives success a
            // non-null, terminated body.
            if (!resp->body) {
                resp->body = static_cast<uint8_t*>(malloc(1));
                if (resp->body) resp->body[0] = 0;
            }
            if (!resp->body) {
                fail(resp, "out of memory");
            } else {
                resp->status = static_cast<int32_t>(status);
                ok = 1;
            }
        }
    }
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);
    curl_url_cleanup(u);
    return ok;
}
