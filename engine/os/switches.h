#pragma once
// Command-line user switches ("--key=value" and "--flag"), the platform's
// feature tags and the headless test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Switches {
public:
    Switches() = default;
    // The arguments after the program name, in command-line order.
    explicit Switches(std::vector<std::string> args);

    const std::vector<std::string>& args() const { return args_; }

    // Keys are given with or without the leading "--". "--key" and
    // "--key=..." both count as present.
    bool has(std::string_view key) const;
    // The value of the last "--key=value" (empty text for "--key=" and for a
    // bare "--key"); nullopt when absent.
    std::optional<std::string> value(std::string_view key) const;
    std::string value_or(std::string_view key, std::string_view fallback) const;
    // Every value of the key, in command-line order.
    std::vector<std::string> values(std::string_view key) const;
    // The last value as a number: `fallback` when the key is absent, 0 when
    // the value is not a number ("abc", "", "12x"). integer() truncates a
    // real toward zero and saturates at the int64 range.
    double real(std::string_view key, double fallback = 0.0) const;
    int64_t integer(std::string_view key, int64_t fallback = 0) const;
    // Whether any argument begins with the prefix (the prefix as written, dashes included).
    bool any_begins_with(std::string_view prefix) const;

private:
    std::vector<std::string> args_;
};

// A number in text as a switch reads it: nullopt unless the whole text is a
// finite decimal number.
std::optional<double> parse_number(std::string_view text);

// The switches of this run; empty until set_switches is called by main.
const Switches& switches();
void set_switches(int argc, char** argv);
void set_switches(std::vector<std::string> args);  // tests

// Feature tags: "mobile" (a handheld build), "editor". False on a desktop
// build unless a test sets them.
bool has_feature(std::string_view tag);
void set_feature(std::string_view tag, bool on);
void reset_features();

// True without a display: no DISPLAY nor WAYLAND_DISPLAY, or an offscreen or
// dummy video driver asked for. Tests may force an answer.
bool is_headless();
void set_headless_override(std::optional<bool> forced);

}  // namespace eng
