#pragma once
// Our own portable generator (PCG32). The world build counts draws, so every
// operation below is exactly one raw draw, except shuffle (n-1 draws).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 0) { set_seed(seed); }

    void set_seed(uint64_t seed);
    uint64_t seed() const { return seed_; }
    // Seeds from the wall clock (only the world build uses a fixed seed).
    void randomize();

    uint32_t raw();                       // 32 random bits
    double randf();                       // uniform in [0, 1)
    double uniform(double a, double b);   // a + (b - a) * randf()
    bool chance(double p);                // randf() < p
    int64_t range(int64_t a, int64_t b);  // inclusive; a + raw % (b - a + 1)
    uint32_t index(uint32_t n);           // raw % n (0 when n is 0, still one draw)

    template <class T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i-- > 1;) {
            std::size_t j = raw() % (i + 1);
            std::swap(v[i], v[j]);
        }
    }

    // Number of raw draws since the last seeding.
    uint64_t draws() const { return draws_; }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
    uint64_t seed_ = 0;
    uint64_t draws_ = 0;
};

// The one global generator of the game.
Random& rng();

}  // namespace eng
