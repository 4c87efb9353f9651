#include <gtest/gtest.h>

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
