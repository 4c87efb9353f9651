/*
 * Runs HttpDownload against a small server on the loopback address, covering success, errors, time
 * limits, cancelling and the rule about unencrypted addresses. A test registers or reuses a route,
 * calls start(), and then lets finish() poll until the download leaves the running state. start()
 * reports a refusal at once as a non-empty text, whereas later failures show up in state() and
 * result(). The server has to exist before its address is asked for and must outlive the download.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "net/http.h"
#include "support/loopback_http.h"

using eng::HttpDownload;
using eng::HttpRequest;

namespace {

// Repeats the alphabet, so a body with lost or swapped bytes no longer compares equal. Byte 26 is
// 'a' again.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
    return s;
}

// The loopback server with the fixed answers most of these tests ask for.
class TinyServer : public testing_support::LoopbackHttp {
public:
    TinyServer() {
        route("/ok", {200, pattern(200 * 1024), "", SIZE_MAX, 0});
        // A little of what it promised, then a quiet line until the client gives up.
        const std::string first = "solo un poco";
        // The body is filled up to 1000 bytes but only the first 12 are sent, so the client keeps
        // waiting for the other 988.
        testing_support::HttpReply stall{200, first + std::string(1000 - first.size(), '.'), "", SIZE_MAX, 0};
        stall.send_first = first.size();
        route("/stall", stall);
    }
};

// Polls until the download ends; bounded.
bool finish(HttpDownload& d, double max_s = 10.0) {
    // A download that never ends makes this return false, so the caller's assertion fails instead
    // of the whole run hanging. The steady clock keeps the limit true if the system time is
    // changed.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_s);
    while (d.state() == HttpDownload::State::running) {
        if (std::chrono::steady_clock::now() > end) return false;
        d.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::filesystem::path temp_file(const std::string& name) {
    // The process number keeps test programs running side by side out of each other's files.
    // Callers remove the whole directory when they finish.
    auto dir = std::filesystem::temp_directory_path() / ("vq_http_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

}  // namespace

TEST(HttpDownload, DownloadsToAFileWithProgress) {
    TinyServer server;
    HttpDownload d;
    auto path = temp_file("descarga.tmp");
    uint64_t last_got = 0, last_total = 0;
    int done_calls = 0;
    d.on_progress = [&](uint64_t got, uint64_t total) {
        // Progress may repeat a value but must never go back.
        EXPECT_GE(got, last_got);
        last_got = got;
        last_total = total;
    };
    d.on_done = [&](const eng::HttpResult& r) {
        ++done_calls;
        EXPECT_TRUE(r.ok) << r.error;
    };
    ASSERT_EQ(d.start({server.url("/ok"), path.string()}), "");
    // The refused second call must leave the first download untouched, which the checks below
    // confirm by its complete file.
    EXPECT_NE(d.start({server.url("/ok")}), "");  // one at a time
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::done);
    EXPECT_EQ(done_calls, 1);
    EXPECT_EQ(d.result().status, 200);
    EXPECT_EQ(last_got, 200u * 1024);
    EXPECT_EQ(last_total, 200u * 1024);
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), pattern(200 * 1024));
    std::filesystem::remove_all(path.parent_path());
}

TEST(HttpDownload, KeepsTheBodyInMemoryAndCanBeReused) {
    TinyServer server;
    HttpDownload d;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(d.start({server.url("/ok")}), "");
        ASSERT_TRUE(finish(d));
        // The size also has to be right in the second round: a body left over from the first would
        // make it 400 KiB.
        EXPECT_EQ(d.result().body.size(), 200u * 1024);
    }
}

TEST(HttpDownload, HttpErrorFailsAndLeavesNoFile) {
    TinyServer server;
    HttpDownload d;
    auto path = temp_file("missing.tmp");
    ASSERT_EQ(d.start({server.url("/no-existe"), path.string()}), "");
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
    EXPECT_EQ(d.result().status, 404);
    EXPECT_FALSE(d.result().error.empty());
    // The body of an error answer must not stay on disk, where it could be taken for the file that
    // was asked for.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(path.parent_path());
}

TEST(HttpDownload, StalledTransferEndsWithAnError) {
    TinyServer server;
    HttpDownload d;
    HttpRequest r{server.url("/stall")};
    // Well under the ten seconds finish() allows, so the download's own limit is the one that ends
    // it.
    r.stall_timeout_s = 1.0;
    ASSERT_EQ(d.start(r), "");
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
    EXPECT_EQ(d.result().error, "la descarga se ha parado");
}

TEST(HttpDownload, CancelEndsARunningDownload) {
    TinyServer server;
    HttpDownload d;
    ASSERT_EQ(d.start({server.url("/stall")}), "");
    // Called before the first poll. The state is still reached by polling, so cancelling doesn't
    // do away with the need for finish().
    d.cancel();
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
}

TEST(HttpDownload, SizeCapAndBadAddressesAreRefused) {
    TinyServer server;
    HttpDownload d;
    HttpRequest r{server.url("/ok")};
    // The route answers with 204800 bytes, far over this cap.
    r.max_bytes = 1000;
    ASSERT_EQ(d.start(r), "");
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
    // The download above has ended, so a refusal here is due to the address and not to another
    // transfer still running.
    for (const char* bad : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://127.0.0.1/a b"})
        EXPECT_NE(d.start({bad}), "") << bad;
}

TEST(HttpDownload, DestroyingARunningDownloadDoesNotHang) {
    TinyServer server;
    auto d = std::make_unique<HttpDownload>();
    ASSERT_EQ(d->start({server.url("/stall")}), "");
    // The server never completes this answer, so a destructor that waited for the end of the
    // transfer would block here.
    d.reset();
}

// ---- whole-request time-out and addresses that must be encrypted ----

TEST(HttpDownload, TheWholeRequestTimeOutEndsATrickleThatNeverStalls) {
    testing_support::LoopbackHttp server;
    server.route("/goteo", {200, pattern(4000), "", SIZE_MAX, 50});
    HttpDownload d;
    HttpRequest r{server.url("/goteo")};
    // Bytes keep trickling in, so the stall limit isn't reached. Only the one-second limit on the
    // whole request can stop this download.
    r.stall_timeout_s = 5.0;
    r.total_timeout_s = 1.0;
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(d.start(r), "");
    ASSERT_TRUE(finish(d, 30.0));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
    EXPECT_EQ(d.result().error, "la descarga ha tardado demasiado");
    // Staying below the five seconds of the stall limit shows which of the two limits ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

TEST(HttpDownload, LoopbackAddressesAreToldFromTheRest) {
    struct Case {
        const char* url;
        bool loopback;
    };
    for (const Case& c : {Case{"http://127.0.0.1:8080/a", true}, Case{"http://localhost/a", true},
                          Case{"http://127.12.0.9/a", true}, Case{"http://[::1]:80/", true},
                          Case{"http://LOCALHOST/a", true}, Case{"http://example.com/a", false},
                          Case{"http://127.0.0.1.example.com/a", false}, Case{"http://127.0.0.1@example.com/", false},
                          Case{"http://10.0.0.1/", false}, Case{"http://1270.0.0.1/", false},
                          Case{"no es una dirección", false}})
        EXPECT_EQ(eng::http_is_loopback(c.url), c.loopback) << c.url;
}

TEST(HttpDownload, TlsOnlyRefusesPlainHttpOffLoopbackBeforeConnecting) {
    HttpDownload d;
    HttpRequest r{"http://example.com/descargas/vorsa-version.json"};
    r.tls_only = true;
    EXPECT_NE(d.start(r), "");
    // Still idle, not failed: the address was turned down before a transfer began.
    EXPECT_EQ(d.state(), HttpDownload::State::idle);
    r.url = "http://127.0.0.1:1/x";
    ASSERT_EQ(d.start(r), "");  // loopback may stay plain
    // Only the end is awaited; whether anything answers on that port makes no difference to the
    // rule being tested.
    ASSERT_TRUE(finish(d));
}

TEST(HttpDownload, TlsOnlyFollowsNoRedirectToPlainHttp) {
    testing_support::LoopbackHttp server;
    server.route("/datos", {200, "contenido", "", SIZE_MAX, 0});
    server.route("/mudado", {302, "", server.url("/datos")});
    HttpDownload d;
    HttpRequest r{server.url("/mudado")};
    ASSERT_EQ(d.start(r), "");
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.result().body, "contenido");  // a plain request follows it
    // The first address is on loopback and so passes start(). It is the redirect that gets
    // refused, even though it leads to loopback as well.
    r.tls_only = true;
    ASSERT_EQ(d.start(r), "");
    ASSERT_TRUE(finish(d));
    EXPECT_EQ(d.state(), HttpDownload::State::failed);
    EXPECT_EQ(d.result().error, "la descarga llevaba a una dirección sin cifrar");
    auto asked = server.requests();
    // The one request for "/datos" comes from the plain round. The second round stopped before
    // asking for the new address.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/datos"), 1);
}
