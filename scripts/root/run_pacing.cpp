#include "root/run_pacing.h"

#include <string_view>

namespace vq {

RunPacing RunPacing::of(const std::vector<std::string>& args) {
    auto has = [&](std::string_view exact) {
        for (const auto& a : args)
            if (a == exact) return true;
        return false;
    };
    // The last "--unir=" counts, as in the root; an empty one joins nothing.
    bool join = false;
    for (const auto& a : args)
        if (std::string_view(a).starts_with("--unir=")) join = a.size() > 7;
    const bool server = has("--servidor");
    // The same order the root's start-up follows: the fingerprint quits before
    // anything else, a server or a join goes before the self-check and the capture.
    const bool fingerprint = has("--huella");
    const bool self_check = has("--prueba") && !server && !join;
    const bool capture = has("--captura") && !server && !join;

    RunPacing p;
    p.virtual_clock = fingerprint || self_check || capture;
    p.runs_headless = fingerprint || server || join || self_check;
    return p;
}

}  // namespace vq
