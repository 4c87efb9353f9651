// Time to load the save through the game's own load path when the file is
// large or damaged: a million distinct accessories, 100,000 nested brackets
// inside a saved value, a 50 MB file, and a plain save for comparison.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/files.h"
#include "os/log.h"
#include "root/main.h"

namespace {

// Writes a given save text into an emptied folder, loads it through a new game object and returns
// the milliseconds of the load alone. The main function points the user data folder at that same
// place, silences the log, and builds four texts that strain the loader in different ways or not
// at all. Every run replaces the folder, so no file carries over from one case to the next.
double load_ms(const std::string& dir, const std::string& save) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the whole text is written
    // before the load.
    std::ofstream(dir + "/rozud_urorev.json", std::ios::binary) << save;
    std::ofstream(dir + "/rozud_urorev.json.bak", std::ios::binary) << R"({"money": 1})";
    vq::main m;
    auto t0 = std::chrono::steady_clock::now();
    m._load();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    // The process id keeps two runs at once from deleting each other's folder.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vq_bench_save_" + std::to_string(::getpid()))).string();
    eng::set_user_data_dir(dir);
    eng::set_log_sink([](std::string_view, bool) {});

    std::string accs = R"({"money": 5, "accs": [)";
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 1'000'000; ++i) {
        accs += '"';
        // Writes i in base 36, lowest digit first, so 37 becomes "11" and 36 becomes "01"; 0 gives
        // an empty name. No name is longer than four characters, so none equals the closing
        // "gafas".
        for (int n = i; n; n /= 36) accs += digits[n % 36];
        accs += "\",";
    }
    accs += R"("gafas"]})";
    const std::string deep = R"({"money": 5, "armas": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string big = R"({"money": 5, "x": ")" + std::string(50u << 20, 'a') + "\"}";
    const std::string plain = R"({"money": 5, "xp": 900, "accs": ["gorra", "gafas"], "stats": {"robos": 3}})";

    std::printf("save load, a million distinct accessories (%.1f MB): %.1f ms (goal: well under 1000 ms)\n",
                accs.size() / 1e6, load_ms(dir, accs));
    std::printf("save load, 100,000 brackets inside the weapons: %.1f ms\n", load_ms(dir, deep));
    std::printf("save load, 50 MB file: %.1f ms\n", load_ms(dir, big));
    std::printf("save load, plain save: %.3f ms\n", load_ms(dir, plain));

    eng::set_user_data_dir("");
    std::filesystem::remove_all(dir);
    return 0;
}
