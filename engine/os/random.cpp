/*
 * Steps a 64-bit state by one multiply-and-add per raw() and scrambles the old state into 32 bits.
 * The other draws build on raw(), so the seed and the order of calls fix every result. Nothing
 * here locks, so threads must not share a generator without their own guard.
 */
#include "os/random.h"

#include <chrono>

namespace eng {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kStream = 1442695040888963407ULL;
}  // namespace

void Random::set_seed(uint64_t seed) {
    seed_ = seed;
    state_ = 0;
    // The increment must be odd for the state to run through its full period.
    inc_ = kStream | 1u;
    raw();
    state_ += seed;
    raw();
    // Cleared last, so the two warm-up steps above do not count as draws.
    draws_ = 0;
}

void Random::randomize() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto steady = std::chrono::steady_clock::now().time_since_epoch();
    set_seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
             (static_cast<uint64_t>(steady.count()) << 17));
}

uint32_t Random::raw() {
    uint64_t old = state_;
    state_ = old * kMultiplier + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    ++draws_;
    // Rotates right by rot; the mask keeps the left shift at 0 rather than 32 when rot is 0.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

double Random::randf() { return raw() * (1.0 / 4294967296.0); }

double Random::uniform(double a, double b) { return a + (b - a) * randf(); }

bool Random::chance(double p) { return randf() < p; }

int64_t Random::range(int64_t a, int64_t b) {
    // Drawn before the bounds are looked at, so each call costs one draw. For range(6, 1) with r =
    // 13, the swap gives a span of 6, 13 % 6 is 1 and the result is 2.
    uint32_t r = raw();
    if (b < a) std::swap(a, b);
    uint64_t span = static_cast<uint64_t>(b - a) + 1;
    return a + static_cast<int64_t>(r % span);
}

uint32_t Random::index(uint32_t n) {
    uint32_t r = raw();
    return n == 0 ? 0 : r % n;
}

Random& rng() {
    static Random global(0);
    return global;
}

}  // namespace eng
