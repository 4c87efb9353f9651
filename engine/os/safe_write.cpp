/*
 * Replaces a file by filling a companion next to it, syncing that and renaming it over the target,
 * so the old content stays in place until the new one is complete. write_temp_safely must succeed
 * before replace_with_temp runs; write_file_safely chains the two. Errors travel as text, empty
 * meaning success. A hook shared under a mutex can make a chosen step fail with a given errno.
 */
#include "os/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace eng {
namespace {

std::mutex g_hook_mutex;
WriteFaultHook g_hook;

// The hook runs with the mutex held, so it must not call set_write_fault_hook.
int injected(WriteStep step, const std::string& target) {
    std::lock_guard lock(g_hook_mutex);
    return g_hook ? g_hook(step, target) : 0;
}

// "a.json" gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x".
std::string parent_dir(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string failure(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

// Sits in the target's own folder because rename cannot cross file systems.
std::string safe_write_temp_path(const std::string& path) { return path + ".tmp"; }

void set_write_fault_hook(WriteFaultHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

std::string write_temp_safely(const std::string& path, std::string_view data, bool private_file) {
    const std::string tmp = safe_write_temp_path(path);

    int err = injected(WriteStep::open, path);
    int fd = -1;
    if (!err) {
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0644);
        if (fd < 0) err = errno;
    }
    if (fd < 0) return failure("no se puede crear", tmp, err);
    // An existing companion keeps its mode through O_TRUNC: set it explicitly.
    if (private_file) ::fchmod(fd, 0600);

    // Callers pass errno as an argument, so it is read before close and unlink can overwrite it.
    auto abandon = [&](const char* what, int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return failure(what, path, e);
    };

    err = injected(WriteStep::write, path);
    if (err) return abandon("no se puede escribir", err);
    const char* p = data.data();
    std::size_t left = data.size();
    // write may take fewer bytes than asked, so the loop continues from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("no se puede escribir", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }

    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete content.
    err = injected(WriteStep::fsync, path);
    if (err) return abandon("no se puede asegurar", err);
    if (::fsync(fd) != 0) return abandon("no se puede asegurar", errno);
    if (::close(fd) != 0) {
        // The descriptor must not be closed twice, as its number may already belong to another
        // file.
        fd = -1;
        return abandon("no se puede cerrar", errno);
    }
    return {};
}

std::string replace_with_temp(const std::string& path) {
    const std::string tmp = safe_write_temp_path(path);
    auto abandon = [&](int e) {
        ::unlink(tmp.c_str());
        return failure("no se puede reemplazar", path, e);
    };
    int err = injected(WriteStep::rename, path);
    if (err) return abandon(err);
    // rename swaps the name in one step; on failure the target keeps its old content and the
    // companion is removed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon(errno);

    // The rename itself lives in the folder: sync it too (best effort, the
    // new file is already in place).
    int dfd = ::open(parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::string write_file_safely(const std::string& path, std::string_view data, bool private_file) {
    std::string err = write_temp_safely(path, data, private_file);
    return err.empty() ? replace_with_temp(path) : err;
}

}  // namespace eng
