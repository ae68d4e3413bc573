/*
 * Answers the updater's HTTP calls from memory: http_request hands out a heap copy of the body
 * last set, or fails with an error text when that body exceeds the request's cap.
 */
#include "tests/fuzz_updater/fuzz_http.h"
#include "updater/http.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const uint8_t* answer;
static size_t answer_size;

void fuzz_http_answer(const uint8_t* body, size_t size) {
    // Only the pointer is kept, so the body must stay valid until the last request that uses it.
    answer = body;
    answer_size = size;
}

int http_init(char* error, size_t error_size) {
    if (error && error_size) error[0] = 0;
    return 1;
}

void http_set_ca_file(const char*) {}

int http_request(const http_req* req, http_resp* resp) {
    memset(resp, 0, sizeof *resp);
    uint64_t cap = req->max_size ? req->max_size : HTTP_DEFAULT_MAX;
    if (answer_size > cap) {
        snprintf(resp->error, sizeof resp->error, "the reply is larger than %llu bytes", (unsigned long long)cap);
        return 0;
    }
    // The extra byte holds a closing NUL that length leaves out; an empty body still gets a
    // one-byte block.
    resp->body = (uint8_t*)malloc(answer_size + 1);
    if (!resp->body) abort();
    if (answer_size) memcpy(resp->body, answer, answer_size);
    resp->body[answer_size] = 0;
    resp->length = answer_size;
    resp->status = 200;
    return 1;
}
