#pragma once
// How many console lines each remote address may cause. A sliding window per
// address, kept for the life of the server, so reconnecting buys nothing;
// what goes over is counted and summed up in one line a window.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace eng {

class ConsoleBudget {
public:
    using Clock = std::chrono::steady_clock;

    ConsoleBudget(int lines = 20, double window_s = 60.0) : lines_(lines), window_s_(window_s) {}

    // True when a line caused by `source` may be printed now; else it is counted.
    bool take(const std::string& source, Clock::time_point now);
    // "[red] N líneas omitidas de A, B y 2 direcciones más" for what was held
    // back since the last call, or the empty text. Forgets quiet addresses.
    std::string summary(Clock::time_point now);

    double window_s() const { return window_s_; }

private:
    struct Source {
        std::deque<Clock::time_point> shown;  // inside the window, oldest first
        uint64_t omitted = 0;
    };
    void expire(Source& s, Clock::time_point now) const;

    int lines_;
    double window_s_;
    std::map<std::string, Source> sources_;
};

// The key a remote address is counted under: IPv4 as such (also when it
// arrives mapped into IPv6), IPv6 by its /64 network, which one host holds whole.
std::string address_key(const std::string& ip);

}  // namespace eng
