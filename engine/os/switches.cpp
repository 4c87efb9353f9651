/*
 * Answers how the program was started and what it runs on. Switches keeps the raw arguments and
 * rescans them on lookup, comparing keys without their dashes; the numeric reads go through value
 * and parse_number. set_switches replaces the shared instance without a lock, so call it before
 * other threads read switches. Feature tags and the headless override have a mutex and may change
 * at run time.
 */
#include "os/switches.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

namespace eng {
namespace {

std::string_view bare(std::string_view key) {
    if (key.substr(0, 2) == "--") key.remove_prefix(2);
    return key;
}

// The key of an argument ("--key=value" -> "key"); nullopt for a non-switch.
std::optional<std::string_view> key_of(std::string_view arg) {
    // The size test rejects a lone "--", which would give an empty key.
    if (arg.size() < 3 || arg.substr(0, 2) != "--") return std::nullopt;
    arg.remove_prefix(2);
    // Without '=' find answers npos and substr takes the whole rest, so "--flag" gives "flag".
    return arg.substr(0, arg.find('='));
}

// Splits at the first '=' only: "--map=a=b" gives "a=b".
std::string_view value_of(std::string_view arg) {
    auto eq = arg.find('=');
    return eq == std::string_view::npos ? std::string_view{} : arg.substr(eq + 1);
}

Switches g_switches;

// Guards g_features and g_headless, but not g_switches.
std::mutex g_platform_mutex;
using TagSet = std::set<std::string, std::less<>>;
TagSet initial_features() {
#ifdef __ANDROID__
    return {"mobile"};
#else
    return {};
#endif
}
TagSet g_features = initial_features();
std::optional<bool> g_headless;

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    // from_chars does not accept a leading '+', so "+5" needs it removed.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Rejects unreadable or out-of-range text, leftovers as in "12x", and "inf" or "nan", which
    // from_chars itself accepts.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

Switches::Switches(std::vector<std::string> args) : args_(std::move(args)) {}

bool Switches::has(std::string_view key) const {
    key = bare(key);
    for (const auto& a : args_)
        if (auto k = key_of(a); k && *k == key) return true;
    return false;
}

std::optional<std::string> Switches::value(std::string_view key) const {
    key = bare(key);
    // Scanned from the end so that a later switch overrides an earlier one: --port=1 --port=2
    // gives 2.
    for (auto it = args_.rbegin(); it != args_.rend(); ++it)
        if (auto k = key_of(*it); k && *k == key) return std::string(value_of(*it));
    return std::nullopt;
}

std::string Switches::value_or(std::string_view key, std::string_view fallback) const {
    auto v = value(key);
    return v ? *v : std::string(fallback);
}

std::vector<std::string> Switches::values(std::string_view key) const {
    key = bare(key);
    std::vector<std::string> out;
    for (const auto& a : args_)
        if (auto k = key_of(a); k && *k == key) out.emplace_back(value_of(a));
    return out;
}

double Switches::real(std::string_view key, double fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    return parse_number(*v).value_or(0.0);
}

int64_t Switches::integer(std::string_view key, int64_t fallback) const {
    auto v = value(key);
    if (!v) return fallback;
    auto n = parse_number(*v);
    if (!n) return 0;
    // Whole numbers beyond a double's exact range still read exactly.
    int64_t exact = 0;
    // 9007199254740993 would become 9007199254740992 as a double, so the text is read again as an
    // integer. "2.5" and "1e3" stop before their end here and take the double path, giving 2 and
    // 1000.
    std::string_view t = *v;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), exact);
    if (ec == std::errc{} && end == t.data() + t.size()) return exact;
    constexpr double lo = static_cast<double>(std::numeric_limits<int64_t>::min());
    // The int64 maximum has no exact double and rounds up to 2^63. Testing with >= therefore keeps
    // the cast below in range; casting 2^63 itself would be undefined.
    constexpr double hi = static_cast<double>(std::numeric_limits<int64_t>::max());
    if (*n <= lo) return std::numeric_limits<int64_t>::min();
    if (*n >= hi) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::trunc(*n));
}

bool Switches::any_begins_with(std::string_view prefix) const {
    for (const auto& a : args_)
        if (std::string_view(a).substr(0, prefix.size()) == prefix) return true;
    return false;
}

// The reference stays good for the whole run, but set_switches assigns over the object, so views
// into its old strings do not.
const Switches& switches() { return g_switches; }

void set_switches(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
    g_switches = Switches(std::move(args));
}

void set_switches(std::vector<std::string> args) { g_switches = Switches(std::move(args)); }

bool has_feature(std::string_view tag) {
    std::lock_guard lock(g_platform_mutex);
    return g_features.find(tag) != g_features.end();
}

void set_feature(std::string_view tag, bool on) {
    std::lock_guard lock(g_platform_mutex);
    if (on)
        g_features.emplace(tag);
    else if (auto it = g_features.find(tag); it != g_features.end())
        g_features.erase(it);
}

void reset_features() {
    std::lock_guard lock(g_platform_mutex);
    g_features = initial_features();
}

bool is_headless() {
    {
        // A forced answer wins over the environment. The lock ends with this block, before the
        // environment is read.
        std::lock_guard lock(g_platform_mutex);
        if (g_headless) return *g_headless;
    }
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable set to empty text counts as unset.
        return v && v[0];
    };
    // Asked before the displays, so SDL_VIDEODRIVER=dummy is headless even with DISPLAY set.
    if (const char* d = std::getenv("SDL_VIDEODRIVER")) {
        std::string_view drv(d);
        if (drv == "offscreen" || drv == "dummy") return true;
    }
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

// nullopt goes back to reading the environment.
void set_headless_override(std::optional<bool> forced) {
    std::lock_guard lock(g_platform_mutex);
    g_headless = forced;
}

}  // namespace eng
