#pragma once
// Opens a folder in the file manager or a web page in the browser.
#include <functional>
#include <string>

namespace eng {

// Only "http://" and "https://" addresses and existing folders are opened; the
// target is passed as one argument to the desktop opener, never through a
// shell. Answers an error text, empty when the opener was started.
std::string open_with_system(const std::string& target);

// Replaces the opener (tests); nullptr restores it. Called only for accepted targets.
using SystemOpener = std::function<std::string(const std::string& target)>;
void set_system_opener(SystemOpener opener);

}  // namespace eng
