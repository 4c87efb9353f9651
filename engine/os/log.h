#pragma once
// Console lines. Every line the game prints carries its bracketed prefix
// ("[servidor] ", "[red] " ...); tests can capture them through a sink.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace eng {

void print_line(std::string_view line);
void print_error(std::string_view line);

template <class... A>
void printf_line(fmt::format_string<A...> f, A&&... args) {
    print_line(fmt::format(f, std::forward<A>(args)...));
}

// Text that came from a peer or a file, made fit for one console line or a
// name on screen: line breaks and tabs become spaces; other control
// characters, escape sequences, bidirectional overrides and broken UTF-8
// become '?'; cut to at most max_chars code points. What it returns can never
// start a line of its own, recolour the terminal or show reversed text.
std::string clean_text(std::string_view text, size_t max_chars);

// Replaces where lines go (nullptr restores stdout/stderr). Returns the previous sink.
using LogSink = std::function<void(std::string_view line, bool error)>;
LogSink set_log_sink(LogSink sink);

}  // namespace eng
