#pragma once
// A small HTTP server on loopback for download tests: one connection at a
// time, answers by path (the query is ignored) and remembers what was asked.
// A reply can stop part-way and hold the line, trickle, or redirect.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpReply {
    int status = 200;
    std::string body;
    std::string location;               // sent as Location (a redirect)
    std::size_t send_first = SIZE_MAX;  // body bytes sent before the line goes quiet
    int trickle_ms = 0;                 // one body byte per this many milliseconds
};

class LoopbackHttp {
public:
    LoopbackHttp() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 8);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttp() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    void route(const std::string& path, HttpReply reply) {
        std::lock_guard lock(mu_);
        routes_[path] = std::move(reply);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    // Every request line's target, query included, in arrival order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mu_);
        return asked_;
    }
    bool asked(const std::string& path) const {
        for (const std::string& r : requests())
            if (r == path || r.rfind(path + "?", 0) == 0) return true;
        return false;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            answer(c);
            ::close(c);
        }
    }
    // True while the client keeps the connection open.
    bool still_open(int c, int wait_ms) {
        pollfd p{c, POLLIN, 0};
        char buf[256];
        return !(::poll(&p, 1, wait_ms) > 0 && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) <= 0);
    }
    void answer(int c) {
        std::string req;
        char buf[1024];
        while (req.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            req.append(buf, size_t(n));
        }
        std::string target = req.substr(4, req.find(' ', 4) - 4);
        std::string path = target.substr(0, target.find('?'));
        HttpReply r;
        bool known = false;
        {
            std::lock_guard lock(mu_);
            asked_.push_back(target);
            if (auto it = routes_.find(path); it != routes_.end()) {
                r = it->second;
                known = true;
            }
        }
        if (!known) r = HttpReply{404, "", "", SIZE_MAX, 0};
        std::string head = "HTTP/1.1 " + std::to_string(r.status) + (r.status < 400 ? " OK" : " Error") +
                           "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n";
        if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
        if (!send_all(c, head + "\r\n")) return;
        std::size_t first = std::min(r.send_first, r.body.size());
        if (r.trickle_ms > 0) {
            for (std::size_t i = 0; i < first && !stop_; ++i) {
                if (!send_all(c, r.body.substr(i, 1)) || !still_open(c, r.trickle_ms)) return;
            }
        } else if (!send_all(c, r.body.substr(0, first))) {
            return;
        }
        // Holds the line without a byte until the client gives up (bounded).
        if (first < r.body.size())
            for (int i = 0; i < 3000 && !stop_; ++i)
                if (!still_open(c, 10)) return;
    }
    static bool send_all(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += size_t(n);
        }
        return true;
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    std::map<std::string, HttpReply> routes_;
    std::vector<std::string> asked_;
};

}  // namespace testing_support
