#pragma once
// One HTTP(S) download on its own thread; progress and the result are handed
// over in poll(), on the caller's thread. TLS is verified against the system's
// certificates. A download to a file writes exactly that file (the caller
// moves it into place after checking it).
//
// A request whose content decides what the game runs (the update's version
// file and pack) sets tls_only: https only, redirects too, with plain http
// left to this machine's own loopback (tests).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace eng {

struct HttpRequest {
    std::string url = {};           // http:// or https:// only
    std::string file = {};          // empty: keep the body in memory
    double connect_timeout_s = 15.0;
    double stall_timeout_s = 20.0;  // no byte for this long ends the download
    double total_timeout_s = 0.0;   // 0 = none; else the whole request ends after this
    uint64_t max_bytes = 0;         // 0 = no limit; bigger bodies fail
    std::string ca_file = {};       // extra trust (tests); the system store is always used
    bool tls_only = false;          // see above
};

// Whether an address names this machine's loopback ("localhost", 127.x.x.x, [::1]).
bool http_is_loopback(const std::string& url);

struct HttpResult {
    bool ok = false;
    long status = 0;        // HTTP status, 0 when none arrived
    std::string error;      // empty when ok
    std::string body;       // in-memory downloads
    uint64_t bytes = 0;     // body bytes received
};

class HttpDownload {
public:
    enum class State : uint8_t { idle, running, done, failed };

    HttpDownload();
    ~HttpDownload();  // cancels and waits for the thread
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Error text when a download is already running or the address is unusable.
    std::string start(const HttpRequest& req);
    void cancel();

    // Runs on_progress (when the count changed) and on_done (once).
    void poll();

    State state() const { return state_; }
    uint64_t received() const { return got_; }
    uint64_t total() const { return total_; }  // 0 while unknown
    const HttpResult& result() const { return result_; }

    std::function<void(uint64_t received, uint64_t total)> on_progress;
    std::function<void(const HttpResult&)> on_done;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    State state_ = State::idle;
    uint64_t got_ = 0;
    uint64_t total_ = 0;
    HttpResult result_;
};

}  // namespace eng
