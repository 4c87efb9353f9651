/*
 * Checks the sound synthesizer by the samples it returns, with no player or mix involved. The
 * composed radio loops are compared with stored hashes, since they must come out the same on every
 * run. The short effects may draw noise from the global generator, so they are checked by length,
 * loop flag, peak and number of draws instead. The remaining tests pin the building blocks: the
 * siren's phase, the conversion to 16-bit samples, the melody envelope and the note frequencies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "os/random.h"
#include "sound/synth.h"

using vq::SampleStream;
using vq::synth;

namespace {

// FNV-1a 64 over the samples as little-endian bytes.
uint64_t fnv1a(const std::vector<int16_t>& s) {
    uint64_t h = 14695981039346656037ULL;
    for (int16_t v : s) {
        // Going through the unsigned type and taking the low byte first gives the same hash on any
        // host byte order.
        uint16_t u = static_cast<uint16_t>(v);
        for (int k = 0; k < 2; ++k) {
            h ^= static_cast<uint8_t>(u >> (8 * k));
            h *= 1099511628211ULL;
        }
    }
    return h;
}

int peak(const std::vector<int16_t>& s) {
    int m = 0;
    // Widened to int before abs, so that -32768 has a positive counterpart. An empty vector gives
    // 0.
    for (int16_t v : s) m = std::max(m, std::abs(static_cast<int>(v)));
    return m;
}

}  // namespace

TEST(RadioComposer, StationLoopsMatchTheirGoldenSamplesAndRepeat) {
    struct Case {
        int style;
        size_t length;
        uint64_t hash;
    };
    // One changed sample changes the hash, so any deliberate change to the composer needs new
    // values here.
    const Case cases[] = {
        {1, 252000, 6563054033840522550ULL},
        {2, 230086, 16383225494597813984ULL},
        {3, 179389, 2594479833150073488ULL},
    };
    size_t total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto a = synth::music(c.style);
        auto b = synth::music(c.style);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->loop);
        EXPECT_EQ(a->samples.size(), c.length);
        EXPECT_EQ(a->samples, b->samples);
        EXPECT_EQ(fnv1a(a->samples), c.hash);
        EXPECT_LE(peak(a->samples), 30000);
        total += a->samples.size();
    }
    EXPECT_EQ(total, 661475u);
}

TEST(RadioComposer, DoesNotTouchTheGlobalGenerator) {
    // The composer must not use up global draws, or composing a station would shift the random
    // sequence that other code sees.
    uint64_t before = eng::rng().draws();
    ASSERT_TRUE(synth::music(1));
    EXPECT_EQ(eng::rng().draws(), before);
}

TEST(RadioComposer, UnknownStyleGivesNothing) {
    // 0 and 4 lie just outside the valid styles 1 to 3.
    EXPECT_FALSE(synth::music(0));
    EXPECT_FALSE(synth::music(4));
    EXPECT_EQ(synth::music_length(4), 0);
}

TEST(SynthesizedSounds, StayInBoundsWithTheirLengthsAndLoops) {
    size_t total = 0;
    for (const auto& r : synth::SOUNDS) {
        SCOPED_TRACE(r.name);
        auto s = synth::sound(r.name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->loop, r.loop);
        // The length is cut down to whole samples, not rounded.
        EXPECT_EQ(s->samples.size(), static_cast<size_t>(static_cast<int>(r.seconds * synth::RATE)));
        EXPECT_LE(peak(s->samples), 32000);
        // Catches a sound that has the right length but is silent.
        EXPECT_GT(peak(s->samples), 0);
        total += s->samples.size();
    }
    EXPECT_EQ(total, 471427u);
}

TEST(SynthesizedSounds, NoiseComesFromTheGlobalGeneratorOncePerUse) {
    struct Case {
        const char* name;
        int draws_per_sample;
    };
    // Draws per sample equal the noise terms in a sound: "thunder" takes two values for each
    // sample and the pure tones none.
    const Case cases[] = {{"siren", 0}, {"hit", 1}, {"engine", 1}, {"thunder", 2}, {"horn", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = eng::rng().draws();
        auto s = synth::sound(c.name);
        ASSERT_TRUE(s);
        EXPECT_EQ(eng::rng().draws() - before, s->samples.size() * static_cast<size_t>(c.draws_per_sample));
    }
    // Two noises in a row differ; tones without noise are the same every time.
    EXPECT_NE(synth::sound("hit")->samples, synth::sound("hit")->samples);
    EXPECT_EQ(synth::sound("siren")->samples, synth::sound("siren")->samples);
}

TEST(SynthesizedSounds, UnknownNameGivesNothing) { EXPECT_FALSE(synth::sound("rifle")); }

TEST(SynthesizedSounds, SirenPhaseIsContinuousAndWholeAtTheLoopPoint) {
    // The sweep averages 975 Hz over 2 s, which makes 1950 cycles. A whole number means the wave
    // ends where it began, so the loop has no click.
    EXPECT_DOUBLE_EQ(synth::sweep(2.0), 1950.0);
    EXPECT_NEAR(synth::sweep(1.0 - 1e-9), synth::sweep(1.0 + 1e-9), 1e-5);
    // The pitch (phase slope) is 650 Hz at both ends and 1300 Hz at the top.
    const double h = 1e-6;
    // The differences are one-sided so that they stay within the two seconds. The slope changes by
    // 650 Hz per second, so a step of 1e-6 s adds far less error than the tolerance.
    EXPECT_NEAR((synth::sweep(h) - synth::sweep(0.0)) / h, 650.0, 1e-2);
    EXPECT_NEAR((synth::sweep(2.0) - synth::sweep(2.0 - h)) / h, 650.0, 1e-2);
    EXPECT_NEAR((synth::sweep(1.0) - synth::sweep(1.0 - h)) / h, 1300.0, 1e-2);
}

TEST(SynthesizedSounds, MakeClampsScalesAndTruncatesTowardZero) {
    struct Case {
        double value;
        int16_t sample;
    };
    // Values are clamped to -1..1 and scaled by 32000. 0.99999 becomes 31999.68 and is cut to
    // 31999, where rounding would give 32000; the negative row shows the cut goes toward zero and
    // not down.
    const Case cases[] = {{2.0, 32000}, {-5.0, -32000}, {0.99999, 31999}, {-0.99999, -31999}, {0.0, 0}};
    for (const Case& c : cases) {
        SampleStream s = synth::make(0.01, [&](double) { return c.value; }, false);
        // 0.01 s at 22050 samples per second is 220.5, cut to 220.
        ASSERT_EQ(s.samples.size(), 220u);
        EXPECT_EQ(s.samples.front(), c.sample) << c.value;
    }
    // The function sees time in seconds since the start.
    SampleStream ramp = synth::make(1.0, [](double t) { return t; }, true);
    EXPECT_TRUE(ramp.loop);
    // Sample 11025 lies at 0.5 s, so the ramp's value there is half of 32000.
    EXPECT_EQ(ramp.samples[11025], 16000);
}

TEST(SynthesizedSounds, LastMelodyNoteLastsToTheEnd) {
    // The envelope restarts at each note: the sample just after a note's start
    // is louder than just before it, and the last note decays undisturbed.
    auto cash = synth::sound("cash");
    // Peak of the 10 ms after a moment minus the peak of the 10 ms before it: positive where a
    // note starts, negative while one decays. The moment must lie at least 10 ms inside the sound,
    // as the indices are not checked.
    auto envelope_jump = [](const std::vector<int16_t>& s, double at) {
        auto window_peak = [&](double from, double to) {
            int m = 0;
            for (int i = static_cast<int>(from * synth::RATE); i < static_cast<int>(to * synth::RATE); ++i)
                m = std::max(m, std::abs(static_cast<int>(s[static_cast<size_t>(i)])));
            return m;
        };
        return window_peak(at, at + 0.01) - window_peak(at - 0.01, at);
    };
    EXPECT_GT(envelope_jump(cash->samples, 0.30), 3000);
    // 0.30 s starts the last note; by 0.45 s it must still be fading, with no new attack.
    EXPECT_LT(envelope_jump(cash->samples, 0.45), 0);
    auto levelup = synth::sound("levelup");
    EXPECT_GT(envelope_jump(levelup->samples, 0.54), 3000);
    EXPECT_LT(envelope_jump(levelup->samples, 0.70), 0);
}

TEST(SynthesizedSounds, MidiNoteFrequencies) {
    // Note 69 is the 440 Hz reference and 12 notes down halves it. Note 60 is nine down: 440 *
    // 2^(-9/12) = 261.6256.
    EXPECT_DOUBLE_EQ(synth::midi(69), 440.0);
    EXPECT_DOUBLE_EQ(synth::midi(57), 220.0);
    EXPECT_NEAR(synth::midi(60), 261.6256, 1e-4);
}
