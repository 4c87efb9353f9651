/*
 * Turns formulas of time into 16-bit sample buffers. sound() finds length and looping in the
 * SOUNDS table, takes the waveform of that name from recipe(), and has make() run it sample by
 * sample, so a new effect needs an entry in both. music() runs its own loop over a table of tempos
 * and chords, with several instruments added together for each sample. Formulas take seconds, and
 * phases are in cycles until multiplied by TAU.
 */
#include "sound/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "os/random.h"

namespace vq {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double PI = std::numbers::pi;

// A fresh uniform value in -1..1 from the game's general generator.
double noise() { return eng::rng().uniform(-1.0, 1.0); }

double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

// The note of a short melody playing at t: notes start every `step` seconds,
// the last one lasting to the end. Returns the frequency and the time since
// that note began.
struct Note {
    double freq;
    double since;
};
template <size_t K>
Note note_at(const std::array<double, K>& freqs, double step, double t) {
    // In cash, with steps of 0.15, t = 0.2 gives k = 1: 1568 Hz, begun 0.05 s ago. Stopping at K -
    // 1 makes the last note hold.
    size_t k = 0;
    while (k + 1 < K && t >= step * static_cast<double>(k + 1)) ++k;
    return {freqs[k], t - step * static_cast<double>(k)};
}

// Fade constants such as 1.2, 0.06 or 0.45 repeat the effect's length in SOUNDS, so that the sound
// reaches zero at its end; change both together. An unknown name gives an empty function, which
// must not be called.
std::function<double(double)> recipe(std::string_view name) {
    if (name == "siren") return [](double t) { return 0.35 * std::sin(TAU * synth::sweep(t)); };
    if (name == "alarm")
        return [](double t) { return std::fmod(t, 0.5) < 0.3 ? 0.3 * synth::sq(880.0, t) : 0.0; };
    if (name == "engine")
        return [](double t) {
            return 0.25 * synth::saw(55.0 * t) + 0.15 * std::sin(TAU * 110.0 * t) + 0.04 * noise();
        };
    if (name == "cash")
        return [](double t) {
            static constexpr std::array<double, 3> F = {1318.5, 1568.0, 2093.0};
            Note n = note_at(F, 0.15, t);
            return 0.35 * std::sin(TAU * n.freq * t) * std::exp(-6.0 * n.since);
        };
    // With t inside the frequency, the pitch heard is the derivative of the phase: 300 - 300t, so
    // 150 Hz at half a second, not 225. Punch, land and checkpoint slide the same way.
    if (name == "busted")
        return [](double t) { return 0.4 * std::sin(TAU * (300.0 - 150.0 * t) * t) * (1.0 - t / 1.2); };
    if (name == "click")
        return [](double t) { return 0.3 * std::sin(TAU * 1200.0 * t) * (1.0 - t / 0.06); };
    if (name == "door")
        return [](double t) {
            return 0.25 * noise() * std::exp(-18.0 * t) + 0.3 * std::sin(TAU * 90.0 * t) * std::exp(-10.0 * t);
        };
    if (name == "hit") return [](double t) { return 0.5 * noise() * std::exp(-14.0 * t); };
    if (name == "levelup")
        return [](double t) {
            static constexpr std::array<double, 4> F = {523.25, 659.25, 783.99, 1046.5};
            Note n = note_at(F, 0.18, t);
            return 0.35 * std::sin(TAU * n.freq * t) * std::exp(-4.0 * n.since);
        };
    if (name == "horn")
        return [](double t) {
            return (0.22 * synth::sq(415.0, t) + 0.18 * synth::sq(523.0, t)) * std::min(1.0, 20.0 * (0.45 - t));
        };
    if (name == "punch")
        return [](double t) {
            return 0.6 * std::sin(TAU * (130.0 - 200.0 * t) * t) * std::exp(-22.0 * t) +
                   0.3 * noise() * std::exp(-45.0 * t);
        };
    if (name == "swing") return [](double t) { return 0.12 * noise() * std::sin(PI * t / 0.18); };
    // The captured b ties this recipe to calls in sample order, on a fresh function for each
    // thunder. Each sample keeps 99.3% of the last sum, which smooths the noise into a low rumble;
    // that decay is per sample, so it depends on RATE.
    if (name == "thunder")
        return [b = 0.0](double t) mutable {
            b = 0.993 * b + 0.05 * noise();
            double crack = 0.6 * noise() * std::exp(-14.0 * t);
            return clamp1(3.5 * b * (1.0 + 0.5 * std::sin(7.0 * t)) * std::exp(-0.9 * t) + crack);
        };
    if (name == "step")
        return [](double t) { return (0.35 * noise() + 0.4 * std::sin(TAU * 70.0 * t)) * std::exp(-55.0 * t); };
    if (name == "land")
        return [](double t) {
            return (0.7 * std::sin(TAU * (60.0 - 40.0 * t) * t) + 0.25 * noise()) * std::exp(-16.0 * t);
        };
    if (name == "checkpoint")
        return [](double t) { return 0.3 * std::sin(TAU * (880.0 + 600.0 * t) * t) * (1.0 - t / 0.25); };
    if (name == "amb_dia")
        return [](double t) {
            static constexpr double CHIRPS[] = {0.8, 1.05, 3.4, 3.6, 3.8, 5.1};
            double h = (0.35 * std::sin(TAU * 55.0 * t) + 0.25 * std::sin(TAU * 83.0 * t + 2.0 * std::sin(1.3 * t))) *
                       (0.6 + 0.4 * std::sin(TAU * t / 6.0));
            double v = 0.25 * h + 0.03 * noise();
            for (double s : CHIRPS) {
                double d = t - s;
                // The half-sine envelope starts and ends each 0.12 s chirp at zero, which avoids
                // clicks.
                if (d >= 0.0 && d < 0.12)
                    v += 0.22 * std::sin(TAU * (3200.0 + 1800.0 * std::sin(60.0 * d)) * d) * std::sin(PI * d / 0.12);
            }
            return v;
        };
    if (name == "amb_noche")
        return [](double t) {
            double v = 0.0;
            // Two gates combine: 14 pulses a second, each on for 35% of its period, and only in
            // the first 0.75 s of each 1.3 s. At t = 1.0 this voice is silent.
            if (std::fmod(14.0 * t, 1.0) < 0.35 && std::fmod(t, 1.3) < 0.75) v += 0.18 * std::sin(TAU * 4400.0 * t);
            if (std::fmod(11.0 * t + 0.4, 1.0) < 0.3 && std::fmod(t + 0.6, 1.7) < 0.9)
                v += 0.12 * std::sin(TAU * 3900.0 * t);
            return v + 0.01 * noise() + 0.03 * std::sin(TAU * 50.0 * t);
        };
    return {};
}

struct Style {
    double tempo;
    std::array<std::array<int, 4>, 4> chords;
    int notes;  // notes per chord
};

// Chords are MIDI notes with the root first. A 0 fills the fourth place of three-note chords and
// is not read, since the loops stop at `notes`.
constexpr Style STYLES[3] = {
    {84.0, {{{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}}}, 4},
    {92.0, {{{57, 60, 64, 0}, {57, 60, 64, 0}, {53, 57, 60, 0}, {52, 55, 59, 0}}}, 3},
    {118.0, {{{57, 60, 64, 0}, {53, 57, 60, 0}, {48, 52, 55, 0}, {55, 59, 62, 0}}}, 3},
};

}  // namespace

double synth::midi(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// The integral of a frequency that rises from 650 to 1300 Hz in the first second and falls back in
// the next. Both branches give 975 cycles at t = 1, and t = 2 gives 1950; being whole, that lets
// the siren loop without a jump.
double synth::sweep(double t) {
    if (t <= 1.0) return 650.0 * t + 325.0 * t * t;
    return 975.0 + 650.0 * (t - 1.0) + 650.0 * (2.0 * t - t * t / 2.0 - 1.5);
}

double synth::saw(double x) { return 2.0 * (x - std::floor(x)) - 1.0; }

double synth::sq(double f, double t) {
    double s = std::sin(TAU * f * t);
    return s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
}

SampleStream synth::make(double dur, const std::function<double(double)>& fn, bool loop) {
    SampleStream out;
    out.loop = loop;
    int n = std::max(0, static_cast<int>(dur * RATE));
    out.samples.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The clamp keeps the product within 16 bits, as converting an out-of-range double is
        // undefined.
        double v = clamp1(fn(static_cast<double>(i) / RATE));
        out.samples[static_cast<size_t>(i)] = static_cast<int16_t>(v * SCALE);
    }
    return out;
}

std::optional<SampleStream> synth::sound(std::string_view name) {
    for (const Recipe& r : SOUNDS)
        if (name == r.name) return make(r.seconds, recipe(name), r.loop);
    return std::nullopt;
}

int synth::music_length(int style) {
    if (style < 1 || style > 3) return 0;
    double beat = 60.0 / STYLES[style - 1].tempo;
    // Style 2: 16 beats of 60 / 92 s at 22050 Hz come to 230086.96, cut to 230086 samples.
    return static_cast<int>(16.0 * beat * RATE);  // 16 beats
}

std::optional<SampleStream> synth::music(int style) {
    if (style < 1 || style > 3) return std::nullopt;
    const Style& s = STYLES[style - 1];
    const double beat = 60.0 / s.tempo;
    const double eighth = beat / 2.0;
    const double sixteenth = beat / 4.0;
    const int n = music_length(style);

    // Chord frequencies per bar, the root first.
    std::array<std::array<double, 4>, 4> freq{};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < s.notes; ++k) freq[c][k] = midi(s.chords[c][k]);

    // A generator of its own, with a fixed seed per style, keeps the loop repeatable and lets a
    // worker compute it without touching the shared one.
    eng::Random gen(static_cast<uint64_t>(style) * 101u);
    SampleStream out;
    out.loop = true;
    out.samples.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // Drawn once per sample and shared by the noise parts of that sample; an added or removed
        // draw changes everything after it.
        const double u = gen.randf();
        const double N = 2.0 * u - 1.0;
        // Style 2 at t = 3.0: b is 4, so pos is 0 and the second chord plays; bt is 0.39 and ei is
        // 9 % 8 = 1.
        const int64_t b = static_cast<int64_t>(std::floor(t / beat));
        const double bt = t - static_cast<double>(b) * beat;
        const int pos = static_cast<int>(b % 4);
        const double et = std::fmod(t, eighth);
        const int ei = static_cast<int>(static_cast<int64_t>(std::floor(t / eighth)) % 8);
        const auto& chord = freq[static_cast<size_t>((b / 4) % 4)];
        const double root = chord[0];
        double v = 0.0;
        switch (style) {
            case 1: {
                double pad = 0.0;
                for (int k = 0; k < s.notes; ++k) pad += 0.04 * std::sin(TAU * chord[k] * t);
                v += pad * (0.8 + 0.2 * std::sin(TAU * 0.5 * t));
                // root / 4 is two octaves down: 220 Hz becomes 55. The tone runs on t, and only
                // the decay restarts on each beat.
                v += 0.2 * std::sin(TAU * (root / 4.0) * t) * std::exp(-2.5 * bt);
                if (pos == 0 || pos == 2)
                    v += 0.45 * std::sin(TAU * (45.0 + 90.0 * std::exp(-25.0 * bt)) * bt) * std::exp(-7.0 * bt);
                else
                    v += 0.14 * N * std::exp(-14.0 * bt);
                v += 0.035 * N * std::exp(-70.0 * et);
                // A second draw per sample, giving about 9 one-sample crackles a second (22050 *
                // 0.0004).
                if (gen.randf() < 0.0004) v += 0.12;
                break;
            }
            case 2: {
                for (int k = 0; k < s.notes; ++k)
                    v += (0.05 * std::sin(TAU * chord[k] * t) + 0.015 * std::sin(TAU * 2.0 * chord[k] * t)) *
                         std::exp(-4.0 * bt);
                v += 0.3 * std::sin(TAU * (root / 4.0) * t) * std::exp(-1.2 * std::fmod(t, 2.0 * beat));
                // Eighths 0 and 5 are the first beat and halfway through the third; 2 and 6 below
                // are the second and fourth beats.
                if (ei == 0 || ei == 5)
                    v += 0.55 * std::sin(TAU * (50.0 + 110.0 * std::exp(-30.0 * et)) * et) * std::exp(-6.0 * et);
                if (ei == 2 || ei == 6)
                    v += (0.22 * N + 0.12 * std::sin(TAU * 185.0 * et)) * std::exp(-12.0 * et);
                v += 0.05 * N * std::exp(-80.0 * et);
                break;
            }
            default: {
                const int64_t sx = static_cast<int64_t>(std::floor(t / sixteenth));
                const double st = t - static_cast<double>(sx) * sixteenth;
                // Three notes run against four sixteenths a beat: the first beat plays 0, 1, 2, 0
                // and the next starts on 1, so the figure keeps shifting.
                const double f = chord[static_cast<size_t>(sx % s.notes)];
                v += 0.06 * saw(2.0 * f * t) * std::exp(-6.0 * st);
                for (int k = 0; k < s.notes; ++k) v += 0.018 * saw(chord[k] * t / 2.0);
                v += 0.13 * saw((root / 4.0) * t) * std::exp(-5.0 * et);
                v += 0.42 * std::sin(TAU * (48.0 + 100.0 * std::exp(-28.0 * bt)) * bt) * std::exp(-7.0 * bt);
                if (pos == 1 || pos == 3) v += 0.2 * N * std::exp(-10.0 * bt);
                break;
            }
        }
        out.samples[static_cast<size_t>(i)] = static_cast<int16_t>(clamp1(v) * MUSIC_SCALE);
    }
    return out;
}

}  // namespace vq
