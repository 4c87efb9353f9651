#include "os/system_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "os/files.h"

extern char** environ;

namespace eng {
namespace {

std::mutex g_opener_mutex;
SystemOpener g_opener;

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool acceptable(const std::string& t) {
    if (t.empty() || t.find('\0') != std::string::npos) return false;
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    if (starts_with(t, "https://") || starts_with(t, "http://")) return t.size() > 8;
    // An absolute path to an existing folder (so it cannot pass as an option).
    return t[0] == '/' && is_dir(t);
}

std::string spawn_opener(const std::string& target) {
    std::vector<char*> argv;
    std::string prog = "xdg-open";
    argv.push_back(prog.data());
    std::string arg = target;
    argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return std::string("no se puede abrir: ") + std::strerror(rc);
    // Some openers stay until the program they start quits: reap on the side
    // so the game never waits and no zombie stays.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return {};
}

}  // namespace

void set_system_opener(SystemOpener opener) {
    std::lock_guard lock(g_opener_mutex);
    g_opener = std::move(opener);
}

std::string open_with_system(const std::string& target) {
    if (!acceptable(target)) return "no se puede abrir " + target;
    SystemOpener opener;
    {
        std::lock_guard lock(g_opener_mutex);
        opener = g_opener;
    }
    return opener ? opener(target) : spawn_opener(target);
}

}  // namespace eng
