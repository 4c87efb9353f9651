#pragma once
// The game's sound recipes: every synthesized effect and the three radio
// loops, computed sample by sample into 16-bit buffers. Pure code: no audio
// device, so it runs in tests and on a worker.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vq {

// Signed 16-bit mono PCM at synth::RATE. A looping stream loops over all of it.
struct SampleStream {
    std::vector<int16_t> samples;
    bool loop = false;
};

class synth {
public:
    static constexpr int RATE = 22050;
    static constexpr double SCALE = 32000.0;       // effects
    static constexpr double MUSIC_SCALE = 30000.0;  // radio loops

    struct Recipe {
        const char* name;
        double seconds;
        bool loop;
    };
    // Every effect the bank computes, in the order it computes them: the
    // ambience loops come last because the engine player is made between.
    static constexpr Recipe SOUNDS[] = {
        {"siren", 2.0, true},     {"alarm", 1.0, true},       {"engine", 0.5, true},
        {"cash", 0.6, false},     {"busted", 1.2, false},     {"click", 0.06, false},
        {"door", 0.25, false},    {"hit", 0.3, false},        {"levelup", 0.8, false},
        {"horn", 0.45, false},    {"punch", 0.2, false},      {"swing", 0.18, false},
        {"thunder", 3.2, false},  {"step", 0.09, false},      {"land", 0.3, false},
        {"checkpoint", 0.25, false}, {"amb_dia", 6.0, true},  {"amb_noche", 4.0, true},
    };

    // int(dur * RATE) samples; sample i is fn(i / RATE) clamped to -1..1,
    // times 32000, truncated toward zero. fn is called in sample order, so it
    // may keep state (the thunder's rumble does).
    static SampleStream make(double dur, const std::function<double(double)>& fn, bool loop);

    // One named effect of SOUNDS (its noise from the global generator), or
    // none for a name that is not one of them.
    static std::optional<SampleStream> sound(std::string_view name);

    // The loop of station `style` (1, 2 or 3), the same on every run; none
    // for any other style.
    static std::optional<SampleStream> music(int style);
    // Samples in the loop of a style (0 for an unknown style).
    static int music_length(int style);

    static double midi(double m);   // frequency of MIDI note m
    static double sweep(double t);  // siren phase in cycles, 0 <= t <= 2
    static double saw(double x);    // rising saw of amplitude 1
    static double sq(double f, double t);  // square wave, 0 where the sine is 0
};

}  // namespace vq
