/*
 * On Android, asks through SDL for each permission in turn, discarding the result; elsewhere does
 * nothing.
 */
#include "os/permissions.h"

#ifdef __ANDROID__
#include <SDL.h>
#endif

namespace eng {

void request_permissions(const std::vector<std::string>& names) {
#ifdef __ANDROID__
    for (const std::string& n : names) SDL_AndroidRequestPermission(n.c_str());
#else
    (void)names;
#endif
}

}  // namespace eng
