// The HTTPS client against the local server.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "release_fixture.h"
#include "updater/http.h"

namespace {

// Runs the HTTPS client against the fixture's local server and checks the status, body, length and
// error text of each outcome. A test publishes its routes with set_routes, calls get(), which
// fills the shared resp, then reads resp or hands the check to expect_failed. The request log
// tells which paths reached the server, so a test can also show that nothing was sent. The CA
// file, the routes and the log live outside the fixture object, so SetUp puts them back to a known
// state before a test starts.
class Http : public ::testing::Test {
  protected:
    // http_init runs again before each test and has to return 1 each time, so initialising twice
    // in one process must count as success.
    void SetUp() override {
        http_set_ca_file(g_env.ca_file.c_str());
        ASSERT_EQ(http_init(nullptr, 0), 1);
        set_routes({});
        clear_request_log();
    }
    // free accepts the null body that a failed request leaves. The CA file is set again because
    // one test clears it and the setting outlives the fixture object.
    void TearDown() override {
        free(resp.body);
        http_set_ca_file(g_env.ca_file.c_str());
    }
    // Frees the previous body first, so a test may call this repeatedly but must not keep a
    // resp.body pointer across calls. resp still holds the freed pointer when it goes into
    // http_request, which therefore has to replace it on success and on failure; otherwise the
    // next free would hit the same block twice.
    int get(const std::string& url, uint64_t max_size = 0, http_progress_fn progress = nullptr, void* user = nullptr,
            const char* accept = nullptr, const char* ua = "QuillPort/test", int timeout_ms = 5000) {
        free(resp.body);
        http_req rq{};
        rq.url = url.c_str();
        rq.accept = accept;
        rq.user_agent = ua;
        rq.timeout_ms = timeout_ms;
        rq.max_size = max_size;
        rq.progress = progress;
        rq.user = user;
        return http_request(&rq, &resp);
    }
    // A failure may leave nothing half filled: a status or part of a body that had already arrived
    // has to be dropped, and only the exact error text stays.
    void expect_failed(const char* error) {
        EXPECT_STREQ(resp.error, error);
        EXPECT_EQ(resp.status, 0);
        EXPECT_EQ(resp.body, nullptr);
        EXPECT_EQ(resp.length, 0u);
    }
    std::string url(const std::string& path) { return base_url(g_env.port) + path; }
    http_resp resp{};
};

// A port nothing listens on.
int closed_port() {
    // Port 0 in the zeroed address lets the kernel pick a free port. getsockname reads the number
    // back, and since listen is not called, a connection to it is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// total starts at -2 because -1 is a real report, an unknown length; a callback that did not run
// can thus be told apart. stop is the value the callback returns, and nonzero cancels the request.
struct progress_log {
    int calls = 0;
    int64_t total = -2;
    uint64_t got = 0;
    int stop = 0;
};
int record_progress(void* user, uint64_t got, int64_t total) {
    auto* p = static_cast<progress_log*>(user);
    p->calls++;
    p->got = got;
    p->total = total;
    return p->stop;
}

TEST_F(Http, RefusesAddressesThatAreNotHttpsWithoutSendingAnything) {
    // Each entry breaks one thing: the scheme, the form, an empty text, a missing host, a port
    // above 65535, and a host of 256 characters, longer than a DNS name may be.
    const std::string addresses[] = {
        "http://127.0.0.1:" + std::to_string(g_env.port) + "/ten",
        "ftp://127.0.0.1/ten",
        "not an address",
        "",
        "https://:443/no-host",
        "https://host:99999/bad-port",
        "https://" + std::string(256, 'a') + "/",
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a);
        EXPECT_EQ(get(a), 0);
        expect_failed("invalid request address");
    }
    EXPECT_TRUE(request_log().empty());
}

TEST_F(Http, BodyIsBoundedByMaxSizeWithOrWithoutLength) {
    route ten;
    ten.body = "0123456789";
    route ten_nolen = ten;
    // Without an announced length the client can't refuse the body up front and has to count the
    // bytes as they come.
    ten_nolen.no_length = true;
    route empty;
    set_routes({{"/ten", ten}, {"/ten-nolen", ten_nolen}, {"/empty", empty}});
    for (const char* path : {"/ten", "/ten-nolen"}) {
        SCOPED_TRACE(path);
        // The limit is inclusive: 10 bytes pass with a max_size of 10 and fail with 9.
        ASSERT_EQ(get(url(path), 10), 1) << resp.error;
        EXPECT_EQ(resp.status, 200);
        EXPECT_EQ(resp.length, 10u);
        // The string comparison works only because the client puts a 0 byte after the body, which
        // length does not count.
        EXPECT_STREQ(reinterpret_cast<char*>(resp.body), "0123456789");
        EXPECT_STREQ(resp.error, "");
        EXPECT_EQ(get(url(path), 9), 0);
        expect_failed("the answer is larger than expected");
    }
    ASSERT_EQ(get(url("/empty")), 1) << resp.error;
    EXPECT_EQ(resp.length, 0u);
    // An empty body is still a buffer holding just the final 0, so a null body means failure and
    // not an empty answer.
    ASSERT_NE(resp.body, nullptr);
    EXPECT_EQ(resp.body[0], 0);
    // Any status is a response; the caller judges it.
    ASSERT_EQ(get(url("/missing")), 1);
    EXPECT_EQ(resp.status, 404);
}

TEST_F(Http, ProgressSeesTheTotalOrMinusOneAndCanCancel) {
    route big;
    big.body = std::string(200000, 'x');
    route big_nolen = big;
    big_nolen.no_length = true;
    set_routes({{"/big", big}, {"/big-nolen", big_nolen}});

    progress_log p;
    ASSERT_EQ(get(url("/big"), 0, record_progress, &p), 1) << resp.error;
    // The number of calls depends on how the data is split up, so only the last reported values
    // are compared exactly.
    EXPECT_GT(p.calls, 0);
    EXPECT_EQ(p.total, 200000);
    EXPECT_EQ(p.got, 200000u);

    progress_log q;
    ASSERT_EQ(get(url("/big-nolen"), 0, record_progress, &q), 1) << resp.error;
    EXPECT_EQ(q.total, -1);
    EXPECT_EQ(resp.length, 200000u);

    progress_log stop;
    stop.stop = 1;
    EXPECT_EQ(get(url("/big"), 0, record_progress, &stop), 0);
    expect_failed("cancelled");
    // One nonzero return is enough; the callback must not be called again afterwards.
    EXPECT_EQ(stop.calls, 1);
}

TEST_F(Http, SendsTheAcceptAndUserAgentAsAsked) {
    route echo;
    echo.echo = true;
    set_routes({{"/echo", echo}});
    ASSERT_EQ(get(url("/echo"), 0, nullptr, nullptr, "application/vnd.github+json", "QuillPort/1.3.5"), 1);
    std::string body(reinterpret_cast<char*>(resp.body));
    EXPECT_NE(body.find("\"accept\": \"application/vnd.github+json\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"user-agent\": \"QuillPort/1.3.5\""), std::string::npos) << body;

    // Curl sends an Accept header of its own unless told not to, so a null accept has to suppress
    // it. A null user agent shows up as an empty string in the echo.
    ASSERT_EQ(get(url("/echo"), 0, nullptr, nullptr, nullptr, nullptr), 1);
    body = reinterpret_cast<char*>(resp.body);
    EXPECT_EQ(body.find("\"accept\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"user-agent\": \"\""), std::string::npos) << body;
}

TEST_F(Http, FollowsRedirectsOnlyToHttps) {
    route ten;
    ten.body = "0123456789";
    route to_https;
    to_https.status = 302;
    to_https.headers["Location"] = url("/ten");
    route to_http;
    to_http.status = 302;
    // Port and path are the same as in the good redirect, so the scheme alone decides the refusal.
    to_http.headers["Location"] = "http://127.0.0.1:" + std::to_string(g_env.port) + "/ten";
    set_routes({{"/ten", ten}, {"/to-https", to_https}, {"/to-http", to_http}});

    ASSERT_EQ(get(url("/to-https")), 1) << resp.error;
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.length, 10u);

    EXPECT_EQ(get(url("/to-http")), 0);
    expect_failed("the server redirected to an address that is not https while waiting for the response (curl error 1)");
    // "/ten" appears once, from the https redirect; the refused one stopped after its first
    // request.
    EXPECT_EQ(request_log(), (std::vector<std::string>{"/to-https", "/ten", "/to-http"}));
}

TEST_F(Http, CertificatesAndHostNamesAreAlwaysChecked) {
    route ten;
    ten.body = "0123456789";
    set_routes({{"/ten", ten}});
    // The certificate is the test CA's, but for another host name.
    EXPECT_EQ(get(base_url(g_env.wrong_port) + "/ten"), 0);
    expect_failed("the secure connection failed (certificate or TLS) while connecting (curl error 60)");
    // The right host, but a CA the system does not trust.
    http_set_ca_file(nullptr);
    EXPECT_EQ(get(url("/ten")), 0);
    expect_failed("the secure connection failed (certificate or TLS) while connecting (curl error 60)");
    // Both handshakes fail before a request line is sent, so the server has logged no path.
    EXPECT_TRUE(request_log().empty());
}

TEST_F(Http, NetworkFailuresNameTheReasonAndStage) {
    EXPECT_EQ(get(base_url(closed_port()) + "/x"), 0);
    expect_failed("a connection could not be established while connecting (curl error 7)");

    route cut;
    cut.body = std::string(5000, 'y');
    // Only 1000 of the 5000 announced bytes arrive, which curl reports as error 18, a partial
    // transfer.
    cut.truncate = 1000;
    route stall;
    stall.body = std::string(5000, 'z');
    // The pause of 4000 ms outlasts the 1000 ms timeout given below, and 100 bytes have arrived by
    // then, so the error names the reading stage.
    stall.pause_at = 100;
    stall.pause_ms = 4000;
    set_routes({{"/cut", cut}, {"/stall", stall}});
    EXPECT_EQ(get(url("/cut")), 0);
    expect_failed("the connection was reset while reading the response (curl error 18)");
    EXPECT_EQ(get(url("/stall"), 0, nullptr, nullptr, nullptr, "t", 1000), 0);
    expect_failed("the request timed out while reading the response (curl error 28)");

    // A server that takes the connection but never answers the TLS hello.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes the TCP connection from the listen queue without an accept call. The
    // client then waits in the TLS handshake, which still counts as connecting.
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(get(base_url(ntohs(a.sin_port)) + "/x", 0, nullptr, nullptr, nullptr, "t", 1000), 0);
    expect_failed("the request timed out while connecting (curl error 28)");
    close(s);
}

}  // namespace
