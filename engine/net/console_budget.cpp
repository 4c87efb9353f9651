/*
 * Limits printed lines per source with a sliding window of print times and counts the rest. take()
 * decides on a line; summary() reports and resets the counts and drops sources whose window has
 * emptied. address_key() turns a remote address into the source name. The class takes no lock, so
 * calls from several threads need one outside.
 */
#include "net/console_budget.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace eng {

namespace {
// More addresses than this share one count: the table itself stays small.
constexpr size_t MAX_SOURCES = 4096;
constexpr const char* OTHERS = "otras direcciones";
constexpr size_t NAMED_IN_SUMMARY = 3;
}  // namespace

void ConsoleBudget::expire(Source& s, Clock::time_point now) const {
    auto window = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window_s_));
    while (!s.shown.empty() && now - s.shown.front() >= window) s.shown.pop_front();
}

bool ConsoleBudget::take(const std::string& source, Clock::time_point now) {
    auto it = sources_.find(source);
    // Once the table holds MAX_SOURCES entries, a new source is booked under OTHERS, while those
    // already listed keep their own count.
    if (it == sources_.end()) it = sources_.try_emplace(sources_.size() < MAX_SOURCES ? source : OTHERS).first;
    Source& s = it->second;
    expire(s, now);
    if (int(s.shown.size()) < lines_) {
        s.shown.push_back(now);
        return true;
    }
    ++s.omitted;
    return false;
}

std::string ConsoleBudget::summary(Clock::time_point now) {
    uint64_t total = 0;
    std::vector<std::pair<uint64_t, std::string>> held;
    for (auto it = sources_.begin(); it != sources_.end();) {
        Source& s = it->second;
        if (s.omitted) {
            total += s.omitted;
            held.emplace_back(s.omitted, it->first);
            s.omitted = 0;
        }
        // The omitted count was collected above, so erasing a source with no recent lines loses
        // nothing.
        expire(s, now);
        it = s.shown.empty() ? sources_.erase(it) : std::next(it);
    }
    if (total == 0) return {};
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string who;
    size_t named = std::min(held.size(), NAMED_IN_SUMMARY);
    for (size_t i = 0; i < named; ++i) {
        // Two sources read "A y B" and three "A, B y C". With five the loop gives "A, B, C" and
        // the tail below adds " y 2 direcciones más".
        if (i) who += i + 1 == named && held.size() == named ? " y " : ", ";
        who += held[i].second;
    }
    if (held.size() > named) who += fmt::format(" y {} direcciones más", held.size() - named);
    return fmt::format("[red] {} {} de {}", total, total == 1 ? "línea omitida" : "líneas omitidas", who);
}

std::string address_key(const std::string& ip) {
    in6_addr a6{};
    // Plain IPv4 text fails this parse and comes back unchanged, as does other text that is no
    // IPv6 address.
    if (inet_pton(AF_INET6, ip.c_str(), &a6) != 1) return ip;
    const uint8_t* b = a6.s6_addr;
    bool mapped = std::all_of(b, b + 10, [](uint8_t x) { return x == 0; }) && b[10] == 0xff && b[11] == 0xff;
    if (mapped) return fmt::format("{}.{}.{}.{}", b[12], b[13], b[14], b[15]);
    std::fill(a6.s6_addr + 8, a6.s6_addr + 16, uint8_t(0));
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, &a6, text, sizeof text)) return ip;
    return std::string(text) + "/64";
}

}  // namespace eng
