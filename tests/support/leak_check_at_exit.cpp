// The sanitizer build checks each test process for leaks at exit. Its tracer
// has crashed there now and then in processes that drew with the software GL
// driver or still had helper threads running (audio, rasteriser), failing a
// test that had passed. Those processes skip the exit check; every other test
// and the self-check under the sanitizers keep it.

#include <dirent.h>

#include <cstdio>
#include <cstring>

namespace {

int running_threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

bool gl_driver_mapped() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, "_dri.so") || std::strstr(line, "libgallium") ||
                std::strstr(line, "libEGL_mesa") || std::strstr(line, "libGLX_mesa");
    std::fclose(maps);
    return found;
}

}  // namespace

// Asked by the leak checker just before it runs at exit; unused elsewhere.
extern "C" int __lsan_is_turned_off() {
    return running_threads() > 1 || gl_driver_mapped();
}
