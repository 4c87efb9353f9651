// Time to synthesize every effect of the sound bank and to compose each radio loop.
#include <chrono>
#include <cstdio>

#include "sound/synth.h"

namespace {
double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
    auto t0 = std::chrono::steady_clock::now();
    size_t samples = 0;
    for (const auto& r : vq::synth::SOUNDS) samples += vq::synth::sound(r.name)->samples.size();
    std::printf("efectos: %zu muestras en %.1f ms\n", samples, ms_since(t0));
    for (int style = 1; style <= 3; ++style) {
        auto t1 = std::chrono::steady_clock::now();
        size_t n = vq::synth::music(style)->samples.size();
        std::printf("radio%d: %zu muestras en %.1f ms\n", style, n, ms_since(t1));
    }
    return 0;
}
