/*
 * Resource lookups run through one PhysFS search path, while the user folder and the directory
 * operations work on real paths through std::filesystem. A resource call takes g_res_mutex, lets
 * ensure_mounted bring the base folder in line with the current override, normalises its path and
 * then asks PhysFS. Packs go to the front of that search path and the base folder to its end,
 * which is what makes packs win. The user folder has its own mutex and override, so the two halves
 * never wait on each other's lock.
 */
#include "os/files.h"

#include <physfs.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>

#include "os/log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

// Guards the three variables below and the PhysFS calls. It isn't recursive, so a function holding
// it must not call another that locks it.
std::mutex g_res_mutex;
bool g_physfs_ready = false;
std::string g_res_override;
std::string g_res_mounted;  // the base folder currently mounted

std::mutex g_user_mutex;
std::string g_user_override;

// Reading the last error code also clears it in PhysFS, so call this once, straight after the
// failing call.
std::string physfs_error() {
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

// When no candidate exists this still answers the folder beside the binary, so the later "missing
// folder" message names a useful path.
std::string default_res_dir() {
    std::error_code ec;
    std::string beside = executable_dir() + "/res";
    if (fs::is_directory(beside, ec)) return beside;
#ifdef VQ_BUILD_RES_DIR
    if (fs::is_directory(VQ_BUILD_RES_DIR, ec)) return VQ_BUILD_RES_DIR;
#endif
    return beside;
}

// Mounts the base folder once; the caller holds g_res_mutex.
void ensure_mounted() {
    // A failed start leaves the flag false, so the next resource call tries again; callers check
    // the flag before touching PhysFS.
    if (!g_physfs_ready) {
        if (!PHYSFS_init(nullptr)) {
            print_error("[archivos] no se puede iniciar el sistema de archivos: " + physfs_error());
            return;
        }
        // The resource folder is ours; build steps may link files into it.
        PHYSFS_permitSymbolicLinks(1);
        g_physfs_ready = true;
    }
    // Worked out once per process; a res folder that appears later beside the binary doesn't
    // change the default.
    static const std::string fallback = default_res_dir();
    std::string want = g_res_override.empty() ? fallback : g_res_override;
    // The usual way out. It also holds after a missing folder or a failed mount, so neither is
    // retried until a different folder is wanted.
    if (want == g_res_mounted) return;
    // After a miss the name stands for a folder that was never mounted; the unmount then fails and
    // its result is ignored.
    if (!g_res_mounted.empty()) PHYSFS_unmount(g_res_mounted.c_str());
    g_res_mounted.clear();
    std::error_code ec;
    if (!fs::is_directory(want, ec)) {
        print_error("[archivos] falta la carpeta de recursos " + want);
        g_res_mounted = want;  // remember the miss: one line only
        return;
    }
    // The 1 appends the folder to the search path, so a base folder switched in later still ranks
    // behind packs already mounted.
    if (!PHYSFS_mount(want.c_str(), "/", 1)) {
        print_error("[archivos] no se puede montar " + want + ": " + physfs_error());
    }
    g_res_mounted = want;
}

// Resource paths as the virtual file system wants them: no leading "/" or "./".
std::string clean(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Drops leading slashes and squeezes runs into one. With the steps below,
        // "/./scripts//water.glsl/" becomes "scripts/water.glsl", and "/" or "." becomes the empty
        // string, the root. A "." or ".." further inside the path is left as it is.
        if (c == '/' && (out.empty() || out.back() == '/')) continue;
        out.push_back(c);
    }
    while (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
    if (out == ".") out.clear();
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string fs_error(const std::error_code& ec, const std::string& what) {
    return what + ": " + ec.message();
}

}  // namespace

std::string executable_dir() {
    std::error_code ec;
    // Linux keeps this link pointing at the running binary, so the answer doesn't depend on the
    // working directory unless the link can't be read.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

// ---- resource folder ---------------------------------------------------------

std::string res_dir() {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    return g_res_mounted;
}

// Remounts at once instead of on the next read, so a missing folder is reported here. Mounted
// packs stay mounted.
void set_res_dir(const std::string& dir) {
    std::lock_guard lock(g_res_mutex);
    g_res_override = dir;
    ensure_mounted();
}

std::optional<std::vector<uint8_t>> res_read_bytes(std::string_view path) {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    if (!g_physfs_ready) return std::nullopt;
    std::string p = clean(path);
    PHYSFS_File* f = PHYSFS_openRead(p.c_str());
    if (!f) return std::nullopt;
    std::vector<uint8_t> out;
    bool ok = true;
    // Running out of memory is caught here so that control still reaches PHYSFS_close.
    try {
        PHYSFS_sint64 len = PHYSFS_fileLength(f);
        if (len > 0) {
            out.resize(static_cast<std::size_t>(len));
            // A short read counts as failure, so callers never get a truncated file. A length of 0
            // skips both branches and yields an empty vector, which is distinct from nullopt.
            ok = PHYSFS_readBytes(f, out.data(), static_cast<PHYSFS_uint64>(len)) == len;
        } else if (len < 0) {
            // A negative length means PhysFS can't tell the size, so the file is read in 64 KiB
            // pieces until a read returns 0; a negative result is an error.
            uint8_t buf[65536];
            PHYSFS_sint64 got;
            while ((got = PHYSFS_readBytes(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + got);
            ok = got == 0;
        }
    } catch (const std::bad_alloc&) {
        ok = false;  // a size no memory can hold: treat as unreadable
    }
    PHYSFS_close(f);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> res_read_text(std::string_view path) {
    // Takes no lock itself, since res_read_bytes does.
    auto bytes = res_read_bytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool res_exists(std::string_view path) {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    if (!g_physfs_ready) return false;
    std::string p = clean(path);
    return PHYSFS_exists(p.c_str()) != 0;
}

bool res_is_dir(std::string_view path) {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    if (!g_physfs_ready) return false;
    std::string p = clean(path);
    PHYSFS_Stat st;
    if (!PHYSFS_stat(p.c_str(), &st)) return false;
    return st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::vector<std::string> res_list(std::string_view dir) {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    std::vector<std::string> out;
    if (!g_physfs_ready) return out;
    std::string p = clean(dir);
    char** list = PHYSFS_enumerateFiles(p.c_str());
    if (!list) return out;
    for (char** i = list; *i; ++i) out.emplace_back(*i);
    PHYSFS_freeList(list);
    std::sort(out.begin(), out.end());
    // unique only removes equal neighbours, so it depends on the sort above.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string res_real_path(std::string_view path) {
    std::lock_guard lock(g_res_mutex);
    ensure_mounted();
    if (!g_physfs_ready) return {};
    std::string p = clean(path);
    // Gives the mount that supplies the file, the first match in search order, so a pack that is a
    // plain folder can answer with its own real path.
    const char* where = PHYSFS_getRealDir(p.c_str());
    if (!where) return {};
    std::error_code ec;
    fs::path real = fs::path(where) / p;
    // Inside an archive the "real dir" is the archive file itself.
    if (!fs::is_directory(where, ec) || !fs::exists(real, ec)) return {};
    return real.string();
}

std::string mount_pack(const std::string& path) {
    std::lock_guard lock(g_res_mutex);
    // The base folder is mounted first, so PhysFS is running before the pack is added.
    ensure_mounted();
    if (!g_physfs_ready) return "no hay sistema de archivos";
    std::error_code ec;
    if (!fs::exists(path, ec)) return "no existe " + path;
    // Prepended, so the pack shadows the shipped files.
    if (!PHYSFS_mount(path.c_str(), "/", 0)) return "no se puede cargar " + path + ": " + physfs_error();
    return {};
}

std::string unmount_pack(const std::string& path) {
    std::lock_guard lock(g_res_mutex);
    if (!g_physfs_ready) return "no hay sistema de archivos";
    // PhysFS finds the mount by its name, so pass the same text that mount_pack received.
    if (!PHYSFS_unmount(path.c_str())) return "no estaba cargado " + path + ": " + physfs_error();
    return {};
}

// ---- per-user data folder ----------------------------------------------------

static std::string default_user_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. "/data" gives
    // "/data/vorsa_quelmo"; otherwise the home folder comes from HOME, then the user database,
    // then /tmp.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vorsa_quelmo";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = "/tmp";
    return h + "/.local/share/vorsa_quelmo";
}

std::string user_data_dir() {
    std::string dir;
    {
        std::lock_guard lock(g_user_mutex);
        // The lock covers only the choice of folder; the disk work below runs without it.
        dir = g_user_override.empty() ? default_user_dir() : g_user_override;
    }
    std::error_code ec;
    // Checked on every call, so a folder deleted while running comes back. If it can't be created,
    // the path is returned anyway and the caller's own file access will fail.
    if (!fs::is_directory(dir, ec)) {
        std::string err = make_dirs(dir);
        if (!err.empty()) print_error("[archivos] no se puede crear la carpeta de datos: " + err);
    }
    return dir;
}

void set_user_data_dir(const std::string& dir) {
    std::lock_guard lock(g_user_mutex);
    // Nothing is created or moved here; the next user_data_dir() call makes the folder, and paths
    // handed out earlier still point to the old one.
    g_user_override = dir;
}

std::string user_path(std::string_view name) {
    std::string dir = user_data_dir();
    if (name.empty()) return dir;
    return dir + "/" + std::string(name);
}

// ---- directory operations ------------------------------------------------------

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // An error ends the loop instead of throwing, leaving the names gathered so far.
    for (; !ec && it != end; it.increment(ec)) out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string make_dirs(const std::string& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    // Fails with an error text when a plain file occupies the path.
    fs::create_directories(dir, ec);
    if (ec) return fs_error(ec, dir);
    return {};
}

std::string remove_path(const std::string& path, bool recursive) {
    std::error_code ec;
    if (recursive)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    if (ec) return fs_error(ec, path);
    return {};
}

std::string move_path(const std::string& from, const std::string& to) {
    std::error_code ec;
    // A rename can't cross file systems; such a move returns the error text and nothing is copied.
    fs::rename(from, to, ec);
    if (ec) return fs_error(ec, from + " -> " + to);
    return {};
}

bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool is_dir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int64_t file_size(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return -1;
    auto n = fs::file_size(path, ec);
    // Covers a file that vanishes between the type check and this query.
    if (ec) return -1;
    return static_cast<int64_t>(n);
}

std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
    std::error_code ec;
    // On Linux a folder can be opened as a stream, so it is turned away before the open.
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    try {
        // The extra parentheses keep this from being parsed as a function declaration. An empty
        // file gives an empty vector, not nullopt.
        std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> read_file_text(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    try {
        std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace eng
