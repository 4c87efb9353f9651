#pragma once
// Console lines. Every line the game prints carries its bracketed prefix
// ("[servidor] ", "[red] " ...); tests can capture them through a sink.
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

// Replaces where lines go (nullptr restores stdout/stderr). Returns the previous sink.
using LogSink = std::function<void(std::string_view line, bool error)>;
LogSink set_log_sink(LogSink sink);

}  // namespace eng
