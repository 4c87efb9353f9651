#pragma once
// Files of the game: the resource folder (read through a virtual file system,
// so a pack mounted later shadows the shipped files), the per-user data folder
// and plain directory operations on real paths.
//
// Resource paths are relative to the resource folder ("scripts/water.glsl");
// user-folder and directory functions take real paths. Failures are values:
// an empty optional, false, or an error text (empty on success).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// ---- resource folder ---------------------------------------------------------

// The real folder of the shipped resources: "res" beside the binary, else the
// build's output folder.
std::string res_dir();
// Points the resource folder elsewhere (tests); empty restores the default.
void set_res_dir(const std::string& dir);

std::optional<std::vector<uint8_t>> res_read_bytes(std::string_view path);
std::optional<std::string> res_read_text(std::string_view path);
bool res_exists(std::string_view path);
bool res_is_dir(std::string_view path);
// Entries of a resource folder (files and folders), in name order, every
// mounted pack included.
std::vector<std::string> res_list(std::string_view dir);
// A real file path for libraries that open files themselves; empty when the
// file is missing or lives only inside a pack.
std::string res_real_path(std::string_view path);

// Mounts a pack (an archive or a folder) over the resource folder: its files
// replace the shipped ones. Answers an error text, empty on success.
std::string mount_pack(const std::string& path);
std::string unmount_pack(const std::string& path);

// ---- per-user data folder ----------------------------------------------------

// The per-user data folder, created on first use:
// $XDG_DATA_HOME/vorsa_quelmo or ~/.local/share/vorsa_quelmo.
std::string user_data_dir();
// Replaces the folder (tests, self-check); empty restores the default.
void set_user_data_dir(const std::string& dir);
// user_data_dir() + "/" + name.
std::string user_path(std::string_view name);

// ---- directory operations on real paths ---------------------------------------

// Entry names of a folder in name order (empty when it is missing).
std::vector<std::string> list_dir(const std::string& dir);
std::string make_dirs(const std::string& dir);  // with parents; fine when it exists
// Deletes a file or an empty folder (with recursive, a whole tree). A missing
// path is no error.
std::string remove_path(const std::string& path, bool recursive = false);
// Moves or renames, replacing a file at the target.
std::string move_path(const std::string& from, const std::string& to);
bool path_exists(const std::string& path);
bool is_dir(const std::string& path);
int64_t file_size(const std::string& path);  // -1 when missing or not a file

std::optional<std::string> read_file_text(const std::string& path);
std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path);

// Folder of the running binary.
std::string executable_dir();

}  // namespace eng
