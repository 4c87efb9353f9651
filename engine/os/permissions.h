#pragma once
// Runtime permissions a handheld build asks the user for (the microphone for
// voice chat). A desktop build has nothing to ask.
#include <string>
#include <vector>

namespace eng {

// Asks for each permission the game declares; answers come back through the
// platform, and a refusal only leaves that feature off.
void request_permissions(const std::vector<std::string>& names);

}  // namespace eng
