#include "os/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex g_log_mutex;
LogSink g_sink;
}  // namespace

static void emit(std::string_view line, bool error) {
    std::lock_guard lock(g_log_mutex);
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

LogSink set_log_sink(LogSink sink) {
    std::lock_guard lock(g_log_mutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

}  // namespace eng
