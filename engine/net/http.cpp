/*
 * Runs one libcurl transfer on a worker thread and hands its outcome to the thread that polls.
 * start() checks the address, creates a fresh Shared block and launches run(), whose libcurl
 * callbacks count bytes, watch for stalls and notice a cancel. run() publishes the result and the
 * finished flag together under the mutex; poll() picks them up, joins the thread, sets the state
 * and calls the handlers. The worker holds a raw pointer to Shared, so it has to be joined before
 * that block is released.
 */
#include "net/http.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

namespace eng {

// State shared by the two threads. req is filled in before the worker starts, the atomics are read
// without a lock, finished and result go under mu, and the fields from file down belong to the
// worker.
struct HttpDownload::Shared {
    HttpRequest req;
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> got{0};
    std::atomic<uint64_t> total{0};
    std::mutex mu;
    bool finished = false;
    HttpResult result;  // guarded by mu once the thread runs
    std::thread thread;

    FILE* file = nullptr;
    std::string body;
    bool too_big = false;
    bool write_failed = false;
    bool stalled = false;
    uint64_t seen = 0;                               // bytes at the last change
    std::chrono::steady_clock::time_point changed;  // when the count last moved
    std::chrono::steady_clock::time_point began;
};

namespace {

std::once_flag g_curl_once;

void curl_once() {
    std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The host as libcurl itself reads the address, so the check and the request agree.
std::string host_of(const std::string& url) {
    curl_once();
    std::string host;
    CURLU* u = curl_url();
    // An address libcurl can't parse gives an empty host, which loopback_host() then refuses.
    if (!u) return host;
    char* h = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
        host = h;
        curl_free(h);
    }
    curl_url_cleanup(u);
    for (char& ch : host)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return host;
}

bool loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 in dotted form: three decimal parts after "127.".
    if (!host.starts_with("127.")) return false;
    // parts starts at 1 for the number right after the prefix, and two more dots bring it to 3. An
    // empty part, a fourth digit or a letter fails, so a host name that merely begins with "127."
    // isn't taken for loopback.
    int parts = 1, digits = 0;
    for (size_t i = 4; i < host.size(); ++i) {
        char ch = host[i];
        if (ch == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (ch >= '0' && ch <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<HttpDownload::Shared*>(user);
    size_t bytes = size * n;
    uint64_t after = s->got.load() + bytes;
    // Catches bodies whose size wasn't announced. The block that would cross the limit is refused
    // whole: with max_bytes 1000 and 900 received, a block of 200 isn't stored. Returning 0 makes
    // libcurl abort with a write error, so the flag keeps the real cause.
    if (s->req.max_bytes && after > s->req.max_bytes) {
        s->too_big = true;
        return 0;
    }
    if (s->file) {
        if (std::fwrite(data, 1, bytes, s->file) != bytes) {
            s->write_failed = true;
            return 0;
        }
    } else {
        s->body.append(data, bytes);
    }
    s->got = after;
    return bytes;
}

// Called at least once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<HttpDownload::Shared*>(user);
    if (dltotal > 0) s->total = uint64_t(dltotal);
    auto now = std::chrono::steady_clock::now();
    uint64_t got = s->got;
    // Time without a byte is measured from the last change, or from the start of the request, so
    // waiting for the server's answer counts too.
    if (got != s->seen) {
        s->seen = got;
        s->changed = now;
    } else if (now - s->changed > std::chrono::duration<double>(s->req.stall_timeout_s)) {
        s->stalled = true;
        return 1;
    }
    // A non-zero return makes libcurl abort, so a cancel takes effect at the next progress call,
    // not at once.
    return s->cancel ? 1 : 0;
}

void run(HttpDownload::Shared* s) {
    HttpResult r;
    const HttpRequest& q = s->req;
    if (!q.file.empty()) {
        s->file = std::fopen(q.file.c_str(), "wb");
        if (!s->file) {
            r.error = fmt::format("no se pudo escribir {}", q.file);
            std::lock_guard lock(s->mu);
            s->result = std::move(r);
            s->finished = true;
            return;
        }
    }
    CURL* c = curl_easy_init();
    char errbuf[CURL_ERROR_SIZE] = {};
    CURLcode res = CURLE_FAILED_INIT;
    if (c) {
        curl_easy_setopt(c, CURLOPT_URL, q.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect could lead a checked address off to plain http.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, q.tls_only ? "https" : "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        // Keeps libcurl from using signals for its timeouts, which don't mix with a worker thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Turns statuses of 400 and above into an error, so an error page isn't saved as the
        // download.
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!q.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, q.ca_file.c_str());
        // The floor matters because libcurl reads 0 as its own long default: 0.02 s becomes 100 ms
        // here.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(0.1, q.connect_timeout_s) * 1000));
        if (q.total_timeout_s > 0)
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(std::max(0.1, q.total_timeout_s) * 1000));
        if (q.max_bytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(q.max_bytes));
        curl_easy_setopt(c, CURLOPT_USERAGENT, "VorsaQuelmo");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, s);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, s);
        s->changed = s->began = std::chrono::steady_clock::now();
        res = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
        curl_easy_cleanup(c);
    }
    bool file_ok = true;
    if (s->file) {
        // Buffered data may fail to reach the disk as late as the flush or the close, so a
        // complete transfer can still end as a failed write. fclose() runs even when the flush
        // failed.
        file_ok = std::fflush(s->file) == 0;
        file_ok = std::fclose(s->file) == 0 && file_ok;
        s->file = nullptr;
    }
    r.bytes = s->got;
    if (res == CURLE_OK && file_ok) {
        r.ok = true;
        r.body = std::move(s->body);
    } else {
        // Our own flags are tested before libcurl's code, because an abort from a callback comes
        // back as a general error that doesn't tell why. Cancel goes first, so it names the
        // outcome even when a limit was hit as well.
        if (s->cancel) r.error = "descarga cancelada";
        else if (s->stalled) r.error = "la descarga se ha parado";
        else if (s->too_big || res == CURLE_FILESIZE_EXCEEDED) r.error = "la descarga es más grande de lo permitido";
        else if (s->write_failed || !file_ok) r.error = fmt::format("no se pudo escribir {}", q.file);
        else if (res == CURLE_HTTP_RETURNED_ERROR) r.error = fmt::format("el servidor respondió {}", r.status);
        // libcurl's timer may fire a few milliseconds short of ours.
        else if (res == CURLE_OPERATION_TIMEDOUT && q.total_timeout_s > 0 &&
                 std::chrono::steady_clock::now() - s->began >=
                     std::chrono::duration<double>(q.total_timeout_s - 0.1))
            r.error = "la descarga ha tardado demasiado";
        else if (res == CURLE_OPERATION_TIMEDOUT) r.error = "la descarga se ha parado";
        else if (res == CURLE_UNSUPPORTED_PROTOCOL && q.tls_only)
            r.error = "la descarga llevaba a una dirección sin cifrar";
        else r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(res));
        // The partial file is removed after a failure or a cancel; an error from the removal
        // itself is ignored.
        if (!q.file.empty()) {
            std::error_code ec;
            std::filesystem::remove(q.file, ec);
        }
    }
    std::lock_guard lock(s->mu);
    s->result = std::move(r);
    s->finished = true;
}

}  // namespace

bool http_is_loopback(const std::string& url) { return loopback_host(host_of(url)); }

HttpDownload::HttpDownload() = default;

HttpDownload::~HttpDownload() {
    if (shared_) {
        // Without the join the worker would go on using a freed block, and destroying a joinable
        // std::thread ends the program. The wait can last until the next progress call.
        shared_->cancel = true;
        if (shared_->thread.joinable()) shared_->thread.join();
    }
}

std::string HttpDownload::start(const HttpRequest& req) {
    if (state_ == State::running) return "ya hay una descarga en marcha";
    if (req.url.rfind("https://", 0) != 0 && req.url.rfind("http://", 0) != 0)
        return fmt::format("dirección de descarga no válida: {}", req.url);
    for (char ch : req.url)
        if (uint8_t(ch) <= 0x20 || uint8_t(ch) == 0x7f) return "dirección de descarga no válida";
    if (req.tls_only && req.url.rfind("https://", 0) != 0 && !http_is_loopback(req.url))
        return fmt::format("solo se admiten direcciones https: {}", req.url);
    curl_once();
    if (shared_ && shared_->thread.joinable()) shared_->thread.join();
    shared_ = std::make_shared<Shared>();
    shared_->req = req;
    state_ = State::running;
    got_ = total_ = 0;
    result_ = {};
    shared_->thread = std::thread(run, shared_.get());
    return {};
}

void HttpDownload::cancel() {
    // Just raises the flag: the state stays running until poll() collects the outcome, and a
    // transfer that has already ended keeps its result.
    if (shared_) shared_->cancel = true;
}

void HttpDownload::poll() {
    if (!shared_ || state_ != State::running) return;
    uint64_t got = shared_->got, total = shared_->total;
    bool finished;
    {
        std::lock_guard lock(shared_->mu);
        finished = shared_->finished;
        if (finished) result_ = std::move(shared_->result);
    }
    if (got != got_ || total != total_) {
        got_ = got;
        total_ = total;
        if (on_progress) on_progress(got_, total_);
    }
    if (!finished) return;
    // Setting finished is the last thing the worker does, so this wait is short.
    shared_->thread.join();
    state_ = result_.ok ? State::done : State::failed;
    if (on_done) on_done(result_);
}

}  // namespace eng
