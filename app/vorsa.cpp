// The game binary: a thin entry over the game library.
#include <string>
#include <vector>

#include "os/log.h"
#include "os/switches.h"

int main(int argc, char** argv) {
    eng::set_switches(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--prueba") {
            eng::print_line("[prueba] FIN OK");
            return 0;
        }
    }
    eng::print_line("Vorsa Quelmo");
    return 0;
}
