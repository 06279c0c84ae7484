// The game's random generator: range, spread and reseeding from the clock.
#include "race/random.h"

#include <gtest/gtest.h>
#include <vector>

namespace race {
namespace {

// Holds a seeded generator to its range and spread over many draws, then to its reseeding rules:
// equal histories give equal draws, and a repeated clock value, with or without draws between,
// does not restart the sequence.
TEST(RandomTest, DrawsAreUniformSinglesBelowOne) {
    Random random(1);
    double sum = 0;
    int low = 0;
    constexpr int N = 200'000;
    for (int i = 0; i < N; ++i) {
        const float r = random.Draw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
        low += r < 0.25f;
    }
    // The mean of this many uniform draws strays by about 0.00065, so 0.005 leaves more than seven
    // times that.
    EXPECT_NEAR(sum / N, 0.5, 0.005);
    EXPECT_NEAR(static_cast<double>(low) / N, 0.25, 0.005);
}

TEST(RandomTest, TheSameSeedGivesTheSameRace) {
    Random a(99), b(99);
    for (int i = 0; i < 100; ++i) {
        a.Reseed(i);
        b.Reseed(i);
        ASSERT_EQ(a.Draw(), b.Draw());
    }
}

TEST(RandomTest, EqualClockReadingsOnTwoTicksStillGiveDifferentDraws) {
    Random random(5);
    std::vector<float> first, second;
    random.Reseed(123456789);
    for (int i = 0; i < 6; ++i) {
        first.push_back(random.Draw());
    }
    // The same number as before, so only state kept from earlier can make the two runs differ.
    random.Reseed(123456789);
    for (int i = 0; i < 6; ++i) {
        second.push_back(random.Draw());
    }
    EXPECT_NE(first, second);
}

TEST(RandomTest, ReseedingWithoutDrawsStillMovesTheSequenceOn) {
    Random a(5), b(5);
    a.Reseed(1);
    a.Reseed(1);
    b.Reseed(1);
    EXPECT_NE(a.Draw(), b.Draw());
}

} // namespace
} // namespace race
