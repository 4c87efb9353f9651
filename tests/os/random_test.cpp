/*
 * Pins the generator to exact numbers and counts its draws, because whatever is built from a seed
 * depends on both. Known raw values come first, and the results of the other operations are then
 * checked against those same draws. The draw counter shows what each call consumes, so a change
 * that takes one more or one fewer is caught even if its own result looks right.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "os/random.h"

using eng::Random;

TEST(Random, SameSeedGivesSameSequenceOnEveryPlatform) {
    Random r(20261113);
    // Golden values: any change of the generator changes the city.
    std::vector<uint32_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(r.raw());
    Random again(20261113);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(again.raw(), got[i]);
    EXPECT_EQ(got, (std::vector<uint32_t>{48376125u, 1303737131u, 2352359968u, 460131403u, 2798392790u}));
}

TEST(Random, EveryOperationMapsItsDrawTheSameWayOnEveryPlatform) {
    // Seed 7 draws 1273465047, 4201302492, 1760530922, 3811196712, 629196892, 2353405979.
    Random raw(7);
    std::vector<uint32_t> seq;
    for (int i = 0; i < 6; ++i) seq.push_back(raw.raw());
    EXPECT_EQ(seq, (std::vector<uint32_t>{1273465047u, 4201302492u, 1760530922u, 3811196712u, 629196892u,
                                          2353405979u}));

    Random f(7);
    // The draw divided by 2^32: 1273465047 / 4294967296 is about 0.2965. Even the largest draw
    // stays below 1.
    EXPECT_DOUBLE_EQ(f.randf(), 0.29650168656371534);
    EXPECT_DOUBLE_EQ(f.randf(), 0.97819196339696646);

    Random u(7);
    // The same fraction stretched over the interval: -5 + 0.2965 * 10 is about -2.035.
    EXPECT_DOUBLE_EQ(u.uniform(-5, 5), -2.0349831343628466);
    EXPECT_DOUBLE_EQ(u.uniform(10, 20), 19.781919633969665);

    Random c(7);
    std::vector<bool> coins;
    for (int i = 0; i < 6; ++i) coins.push_back(c.chance(0.5));
    // True where the draw falls in the lower half, below 2147483648: 1273465047 does, 4201302492
    // does not.
    EXPECT_EQ(coins, (std::vector<bool>{true, false, true, false, true, false}));

    Random g(7);
    EXPECT_EQ(g.range(100, 999), 247);  // 100 + 1273465047 % 900
    // Seven values from -3 to 3: 4201302492 % 7 = 2, and -3 + 2 = -1.
    EXPECT_EQ(g.range(-3, 3), -1);
    EXPECT_EQ(g.range(5, 5), 5);
    EXPECT_EQ(g.range(0, 1), 0);

    Random n(7);
    EXPECT_EQ(n.index(10), 7u);
    EXPECT_EQ(n.index(3), 0u);
    // A size of zero has no remainder to take, so the answer is fixed at 0.
    EXPECT_EQ(n.index(0), 0u);
    EXPECT_EQ(n.index(1), 0u);

    Random s(7);
    std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7};
    // The result matches a walk from the last slot down, swapping slot i with slot draw % (i + 1):
    // 1273465047 % 8 = 7 leaves the last item alone, then 4201302492 % 7 = 2 swaps slots 6 and 2.
    s.shuffle(v);
    EXPECT_EQ(v, (std::vector<int>{1, 3, 4, 0, 5, 6, 2, 7}));
}

TEST(Random, EachOperationCostsExactlyOneDraw) {
    Random r(99);
    struct Op {
        const char* name;
        std::function<void(Random&)> run;
    };
    // Calls with a single possible result are listed too: skipping the draw for them would shift
    // every later value in the sequence.
    const Op ops[] = {
        {"raw", [](Random& x) { x.raw(); }},
        {"randf", [](Random& x) { x.randf(); }},
        {"uniform", [](Random& x) { x.uniform(2.0, 3.0); }},
        {"chance 0", [](Random& x) { x.chance(0.0); }},
        {"chance 1", [](Random& x) { x.chance(1.0); }},
        {"range", [](Random& x) { x.range(-10, 10); }},
        {"range of one", [](Random& x) { x.range(4, 4); }},
        {"range reversed", [](Random& x) { x.range(9, 1); }},
        {"index", [](Random& x) { x.index(17); }},
        {"index of zero", [](Random& x) { x.index(0); }},
    };
    for (const auto& op : ops) {
        uint64_t before = r.draws();
        op.run(r);
        EXPECT_EQ(r.draws(), before + 1) << op.name;
    }
}

TEST(Random, ShuffleOfNItemsCostsNMinusOneDraws) {
    for (std::size_t n : {0u, 1u, 2u, 5u, 64u}) {
        Random r(3);
        std::vector<int> v(n);
        r.shuffle(v);
        // n is unsigned, so the test for zero keeps n - 1 from wrapping to a huge count.
        EXPECT_EQ(r.draws(), n > 0 ? n - 1 : 0) << n;
    }
}

TEST(Random, ReseedingRestartsTheSequenceAndTheDrawCount) {
    Random r(42);
    uint32_t first = r.raw();
    r.randf();
    r.index(5);
    EXPECT_EQ(r.draws(), 3u);
    r.set_seed(42);
    EXPECT_EQ(r.draws(), 0u);
    EXPECT_EQ(r.raw(), first);
    EXPECT_EQ(r.seed(), 42u);
}

TEST(Random, RangeStaysInsideItsBoundsIncludingBoth) {
    Random r(5);
    bool saw_lo = false, saw_hi = false;
    // The seed is fixed, so the loop behaves the same on each run and seeing both ends is not left
    // to luck.
    for (int i = 0; i < 2000; ++i) {
        int64_t v = r.range(-2, 2);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 2);
        saw_lo |= v == -2;
        saw_hi |= v == 2;
    }
    EXPECT_TRUE(saw_lo && saw_hi);
    double f = 0;
    for (int i = 0; i < 2000; ++i) {
        f = r.randf();
        // Zero is allowed and one is not, unlike range, which includes both of its bounds.
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
    }
}
