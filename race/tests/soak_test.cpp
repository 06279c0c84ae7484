// Ten million ticks of races with random typing, every invariant of the race checked after each.
#include "race/simulation.h"

#include <cmath>
#include <gtest/gtest.h>

namespace race {
namespace {

// Plays whole races one after another on a single simulation and compares the state after each
// tick with the state before it. Run hands its callback the state and the sprites, CheckTick
// asserts on them, and the callback then keeps the state for the next comparison. A fatal failure
// only sets a flag there, and the test stops on it once Run has returned.
bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// What must hold after every tick, given the state the tick before it left.
void CheckTick(const RaceState& before, const RaceState& after, const Sprites& sprites) {
    ASSERT_GE(after.Damage, before.Damage);
    ASSERT_LE(after.Damage - before.Damage, 3);
    ASSERT_GE(after.Score, before.Score);
    ASSERT_LE(after.Score - before.Score, 3);
    ASSERT_TRUE(InRange(after.Speed2, 50, 199)) << after.Speed2;
    ASSERT_TRUE(InRange(after.Speed3, 50, 169)) << after.Speed3;
    ASSERT_TRUE(InRange(after.Speed4, 50, 179)) << after.Speed4;
    for (const std::int16_t column : {after.SpawnLeft2, after.SpawnLeft3, after.SpawnLeft4}) {
        ASSERT_TRUE(column == 0 || InRange(column, 70, 2069)) << column;
    }

    const Sprite& player = sprites.Image1;
    ASSERT_TRUE(player.Left >= 100 && player.Left <= 2100 && std::fmod(player.Left, 100.0f) == 0)
        << player.Left;
    ASSERT_EQ(player.Top, 2760);
    const Sprite* rivals[] = {&sprites.Image2, &sprites.Image3, &sprites.Image4};
    const std::int16_t columns[] = {after.SpawnLeft2, after.SpawnLeft3, after.SpawnLeft4};
    const float startLefts[] = {2040, 480, 1200};
    for (int i = 0; i < 3; ++i) {
        const Sprite& rival = *rivals[i];
        ASSERT_TRUE(rival.Top >= 0 && rival.Top < 3435) << "rival " << i + 2 << " at " << rival.Top;
        // Column 0 lies outside 70 to 2069, so it can mark a rival that still stands at its
        // starting Left.
        ASSERT_EQ(rival.Left, columns[i] == 0 ? startLefts[i] : columns[i]);
        ASSERT_EQ(rival.Width, 360);
        ASSERT_EQ(rival.Height, 510);
    }
    // Visibility goes by the score from before the tick: at Top 0, a tick that lifts Score from 10
    // to 11 must still leave Image3 hidden.
    ASSERT_EQ(sprites.Image3.Visible, sprites.Image3.Top > 0 || before.Score > 10);
    ASSERT_EQ(sprites.Image4.Visible, sprites.Image4.Top > 0 || before.Score > 50);
}

TEST(SoakTest, TenMillionTicksOfRandomTypingKeepEveryInvariant) {
    Simulation simulation(20261220, true);
    long ticks = 0;
    long races = 0;
    while (ticks < 10'000'000) {
        // A fresh state for each race, since the last race's Damage would fail the check that it
        // never falls.
        RaceState before;
        SetStartSpeeds(before);
        bool failed = false;
        const RaceResult result =
            simulation.Run([&](const RaceState& after, const Sprites& sprites) {
                if (failed) {
                    return;
                }
                CheckTick(before, after, sprites);
                failed = ::testing::Test::HasFatalFailure();
                before = after;
            });
        ASSERT_FALSE(failed) << "in race " << races << ", " << result.ticks << " ticks in";
        // No tick adds more than 3, so damage that passes 100 from 100 or less ends at 103 at
        // most.
        ASSERT_TRUE(InRange(result.damage, 101, 103)) << result.damage;
        ticks += result.ticks;
        ++races;
    }
    EXPECT_GT(races, 1000);
}

} // namespace
} // namespace race
