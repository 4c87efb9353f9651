#pragma once
// Writes that never leave a half-written file: the data goes to a ".tmp"
// companion in the same folder, is flushed and synced, then renamed over the
// target. On failure the old file stays as it was and the companion is removed.
#include <functional>
#include <string>
#include <string_view>

namespace eng {

// Answers an error text, empty on success. private_file makes the file
// readable by its owner only (keys, tokens).
std::string write_file_safely(const std::string& path, std::string_view data, bool private_file = false);

// The same in two steps, for callers that act between writing and replacing:
// write_temp_safely leaves the data flushed and synced in the companion (and
// removes it on failure); replace_with_temp moves the companion over the target
// (and removes it on failure). Both answer an error text, empty on success.
std::string write_temp_safely(const std::string& path, std::string_view data, bool private_file = false);
std::string replace_with_temp(const std::string& path);

// The companion name used while writing.
std::string safe_write_temp_path(const std::string& path);

// Fault injection for tests (root ignores read-only folders): the hook is
// asked before each step and answers an errno value to fail it with, 0 to go on.
enum class WriteStep { open, write, fsync, rename };
using WriteFaultHook = std::function<int(WriteStep step, const std::string& target)>;
void set_write_fault_hook(WriteFaultHook hook);  // nullptr removes it

}  // namespace eng
