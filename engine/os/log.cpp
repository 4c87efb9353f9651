/*
 * Sends console lines to stdout, stderr or a replaceable sink, and cleans foreign text for
 * display. g_log_mutex guards the sink and is held while a line goes out, so lines from several
 * threads do not mix. Cleaning is a separate step: printing passes its line on unchanged, so
 * callers run clean_text first.
 */
#include "os/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex g_log_mutex;
LogSink g_sink;
}  // namespace

static void emit(std::string_view line, bool error) {
    std::lock_guard lock(g_log_mutex);
    // The sink runs with the mutex held, so it must not print a line or change the sink itself:
    // that would lock the same mutex again.
    if (g_sink) {
        g_sink(line, error);
        return;
    }
    FILE* out = error ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void print_line(std::string_view line) { emit(line, false); }
void print_error(std::string_view line) { emit(line, true); }

namespace {
// Length of the UTF-8 sequence at s[i] and its code point, or 0 when broken.
size_t utf8_at(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    // The top bits of the lead byte give the length; a stray continuation byte gives 0. For ñ (C3
    // B1) n is 2, cp starts as 3 and becomes (3 << 6) | 0x31 = 0xF1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are broken too.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool breaks_line(char32_t cp) {
    return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == 0x85 || cp == 0x2028 ||
           cp == 0x2029;
}

bool unsafe(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Bytes of the escape sequence starting at s[i] (ESC or the 8-bit CSI/OSC).
size_t escape_length(std::string_view s, size_t i, size_t lead) {
    // lead is the size of the introducer: 1 for ESC, 2 for CSI or OSC encoded in UTF-8. ESC [ 3 1
    // m measures 5 bytes, which clean_text replaces with a single question mark.
    size_t j = i + lead;
    char32_t kind = lead == 1 ? (j < s.size() ? char32_t(s[j]) : 0) : 0;
    if (lead == 1 && (kind == '[' || kind == ']')) ++j;
    else if (lead == 2) kind = static_cast<unsigned char>(s[i + 1]) == 0x9B ? '[' : ']';
    else return lead + (j < s.size() && s[j] >= 0x20 && s[j] < 0x7F ? 1 : 0);
    if (kind == '[') {
        // Parameters and intermediates, then one final byte.
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F) ++j;
        if (j < s.size() && s[j] >= 0x40 && s[j] < 0x7F) ++j;
        return j - i;
    }
    // A text command runs to BEL or ESC backslash.
    while (j < s.size() && s[j] != '\a' && s[j] != '\x1b') ++j;
    // Without a terminator the command runs to the end of the text.
    if (j < s.size()) j += s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\' ? 2 : 1;
    return j - i;
}
}  // namespace

std::string clean_text(std::string_view text, size_t max_chars) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars * 4));
    size_t count = 0;
    for (size_t i = 0; i < text.size() && count < max_chars; ++count) {
        char32_t cp = 0;
        size_t n = utf8_at(text, i, cp);
        if (n == 0) {
            out += '?';
            // Steps over one byte only, so a valid character right after a broken one is still
            // read.
            ++i;
        } else if (cp == 0x1B || cp == 0x9B || cp == 0x9D) {
            out += '?';
            i += escape_length(text, i, n);
        } else if (breaks_line(cp)) {
            // Tested before unsafe(), which also matches tabs and newlines and would turn them
            // into question marks.
            out += ' ';
            i += n;
        } else if (unsafe(cp)) {
            out += '?';
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

LogSink set_log_sink(LogSink sink) {
    std::lock_guard lock(g_log_mutex);
    // Taking the lock means that no other thread is still inside the old sink once this returns.
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

}  // namespace eng
