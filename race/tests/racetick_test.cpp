// The race tick driven headless through a recording stand-in for the race window.
#include "race/racetick.h"
#include "race/random.h"
#include "race/runtimeerror.h"
#include "race/tests/printers.h"
#include "race/tests/recordinghost.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

namespace race {
namespace {

using testing::RecordingHost;
using Calls = std::vector<std::string>;

// Drives RaceTick one step at a time against a recording host and checks the state, the sprites
// and the exact order of the host calls. The fixture owns all three and starts each test with the
// speeds set at load; a test then places sprites or counters just short of a limit, queues draws
// in the host and ticks. Most expected numbers follow from the start speed of 50: a moving rival
// placed at 3385 reaches the respawn line at 3435 in one tick. Parameterised suites cover the
// collision width, the drawn values and the scores at which rivals join.
const float LargestBelowOne = std::nextafter(1.0f, 0.0f);

// A whole number as a test's name may spell it: letters and digits only.
std::string Named(long value) {
    // Googletest does not allow a minus sign in a parameterised test's name, so -356 becomes
    // Minus356.
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

class RaceTickTest : public ::testing::Test {
protected:
    RaceTickTest() { SetStartSpeeds(state); }

    // Whether the race is over after this tick: the host was asked to unload the race window.
    bool Tick() {
        RaceTick(state, sprites, host);
        return host.raceOver;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            // A fatal assertion leaves only this helper, so after an early end the calling test
            // still runs its own checks.
            ASSERT_FALSE(Tick()) << "race ended early, in tick " << i + 1;
        }
    }

    RaceState state;
    Sprites sprites;
    RecordingHost host;
};

TEST(RaceStateTest, StartsAtZeroAndTheWindowsLoadSetsOnlyTheSpeeds) {
    RaceState state;
    EXPECT_EQ(state, (RaceState{0, 0, 0, 0, 0, 0, 0, 0}));
    SetStartSpeeds(state);
    // The values follow the field order: Damage, Score, three speeds, then three spawn columns.
    EXPECT_EQ(state, (RaceState{0, 0, 50, 50, 50, 0, 0, 0}));
}

TEST_F(RaceTickTest, AQuietTickSendsMusicThenReseedsAndDrawsNothing) {
    Tick();
    EXPECT_EQ(host.calls, (Calls{"open", "play", "reseed"}));
    EXPECT_EQ(sprites.Image2.Top, 50);
    EXPECT_EQ(sprites.Image3, Sprites{}.Image3) << "an inactive rival stays put and hidden";
    EXPECT_EQ(sprites.Image4, Sprites{}.Image4);
}

TEST_F(RaceTickTest, FirstRivalEntersTheCollisionBandInItsFortySixthTick) {
    sprites.Image1.Left = 2000; // in line with Image2 at 2040
    // 45 moves of 50 bring the rival to 2250, exactly on the line, and the collision test needs
    // more than that.
    Ticks(45);
    EXPECT_EQ(sprites.Image2.Top, 2250);
    EXPECT_EQ(state.Damage, 0) << "a Top of exactly 2250 cannot collide";
    Tick();
    EXPECT_EQ(sprites.Image2.Top, 2300);
    EXPECT_EQ(state.Damage, 1);
    EXPECT_EQ(host.calls.back(), "Label3=1");
}

struct SidewaysCase {
    float offset;
    bool collides;
    friend void PrintTo(const SidewaysCase& c, std::ostream* out) {
        *out << "rival " << c.offset << " twips beside the player, "
             << (c.collides ? "colliding" : "clear");
    }
};

class CollisionHalfWidthTest : public RaceTickTest,
                               public ::testing::WithParamInterface<SidewaysCase> {};

TEST_P(CollisionHalfWidthTest, CollidesOnlyWithin355TwipsEitherSide) {
    sprites.Image1.Left = 1200;
    sprites.Image2.Left = 1200 + GetParam().offset;
    // The move takes it to 2450, past the collision line but well short of the respawn line, so
    // the sideways offset alone decides the result.
    sprites.Image2.Top = 2400;
    Tick();
    EXPECT_EQ(state.Damage, GetParam().collides ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, CollisionHalfWidthTest,
                         ::testing::Values(SidewaysCase{-356, false}, SidewaysCase{-355, true},
                                           SidewaysCase{0, true}, SidewaysCase{355, true},
                                           SidewaysCase{356, false}),
                         [](const ::testing::TestParamInfo<SidewaysCase>& info) {
                             const long offset = std::lround(info.param.offset);
                             // Plus, Minus and Zero keep the five names distinct and made of
                             // letters only before the digits, such as Plus355.
                             return offset == 0 ? std::string("Zero")
                                                : (offset > 0 ? "Plus" : "") + Named(offset);
                         });

TEST_F(RaceTickTest, RespawnsFromTopExactly3435) {
    sprites.Image2.Top = 3384; // 3434 after the move
    Tick();
    EXPECT_EQ(sprites.Image2.Top, 3434);
    EXPECT_EQ(state.Score, 0);

    sprites.Image2.Top = 3385; // 3435 after the move
    Tick();
    EXPECT_EQ(sprites.Image2.Top, 1);
    EXPECT_EQ(state.Score, 1);
}

TEST_F(RaceTickTest, FirstRivalCollidesAtTheRespawnLineBeforeItRespawnsInTick69) {
    sprites.Image1.Left = 2000;
    // 68 moves of 50 give 3400. The rival has been in line and below 2250 since tick 46, so 23
    // collisions are already counted.
    Ticks(68);
    EXPECT_EQ(sprites.Image2.Top, 3400);
    const int damageBefore = state.Damage;
    host.Clear();
    // Two zero draws give column 0 + 70 and speed 0 + 50.
    host.draws = {0.0f, 0.0f};
    Tick();
    EXPECT_EQ(state.Damage, damageBefore + 1);
    // The damage read-out comes before the draws, which shows that the collision was judged at the
    // old place, before the rival went back to the top.
    EXPECT_EQ(host.calls,
              (Calls{"open", "play", "reseed", "Label3=" + std::to_string(damageBefore + 1), "draw",
                     "draw", "Label1=1"}));
    EXPECT_EQ(sprites.Image2.Left, 70);
    EXPECT_EQ(sprites.Image2.Top, 1);
    EXPECT_EQ(state.SpawnLeft2, 70);
    EXPECT_EQ(state.SpawnLeft3, 0) << "a rival's column stays 0 until its own first respawn";
    EXPECT_EQ(state.SpawnLeft4, 0);
}

struct DrawCase {
    float r;
    std::int16_t left;
    std::int16_t speed2, speed3, speed4;
    friend void PrintTo(const DrawCase& c, std::ostream* out) {
        *out << "draw " << std::setprecision(9) << c.r << ": column " << c.left << ", speeds "
             << c.speed2 << " " << c.speed3 << " " << c.speed4;
    }
};

class RespawnDrawTest : public RaceTickTest, public ::testing::WithParamInterface<DrawCase> {};

// Inactive rivals are tested too, so all three respawn when placed at the line.
TEST_P(RespawnDrawTest, DrawnColumnAndSpeedAreFlooredFromDoubleProducts) {
    const DrawCase& c = GetParam();
    // Only this rival moves at score 0, so it starts one step of 50 above the line, while the two
    // inactive ones are placed on it.
    sprites.Image2.Top = 3385;
    sprites.Image3.Top = 3435;
    sprites.Image4.Top = 3435;
    host.fallbackDraw = c.r;
    Tick();
    EXPECT_EQ(state.SpawnLeft2, c.left);
    EXPECT_EQ(state.SpawnLeft3, c.left);
    EXPECT_EQ(state.SpawnLeft4, c.left);
    EXPECT_EQ(state.Speed2, c.speed2);
    EXPECT_EQ(state.Speed3, c.speed3);
    EXPECT_EQ(state.Speed4, c.speed4);
    for (const Sprite* rival : {&sprites.Image2, &sprites.Image3, &sprites.Image4}) {
        EXPECT_EQ(rival->Left, c.left);
        EXPECT_EQ(rival->Top, 1);
    }
    EXPECT_EQ(state.Score, 3);
}

// A draw of 0.5 gives column 1000 + 70 and speeds 75 + 50, 60 + 50 and 65 + 50. The largest draw
// floors to one below each factor, as in 1999 + 70 and 149 + 50.
INSTANTIATE_TEST_SUITE_P(Extremes, RespawnDrawTest,
                         ::testing::Values(DrawCase{0.0f, 70, 50, 50, 50},
                                           DrawCase{0.5f, 1070, 125, 110, 115},
                                           DrawCase{LargestBelowOne, 2069, 199, 169, 179}),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                             return "Column" + Named(info.param.left);
                         });

// Draws whose product with the factor lies just below a whole number, so close that a
// single-precision product rounds up to it: formed in double each floors one lower.
TEST_F(RaceTickTest, ProductsJustBelowAWholeNumberAreNotRoundedUp) {
    struct Case {
        std::uint32_t bits; // the draw is bits * 2^-24
        // The member pointers pick which rival is sent past the line and which drawn field is
        // checked, so one loop serves columns and speeds alike.
        Sprite Sprites::*rival;
        std::int16_t RaceState::*field;
        std::int16_t expected;
    };
    // In the first case 427819 * 2000 / 2^24 is about 50.999999, which floors to 50 and gives 120.
    // A single-precision product would round to 51 and give 121.
    for (const Case& c : {Case{427819, &Sprites::Image2, &RaceState::SpawnLeft2, 120},
                          Case{2125114, &Sprites::Image2, &RaceState::Speed2, 68},
                          Case{3215633, &Sprites::Image3, &RaceState::Speed3, 72},
                          Case{8646719, &Sprites::Image4, &RaceState::Speed4, 116}}) {
        // A fresh state also clears the speeds to 0 and the score, so nothing drawn in one case
        // reaches the next.
        state = RaceState{};
        sprites = Sprites{};
        (sprites.*c.rival).Top = 3435 + 200; // past the line wherever the move takes it
        host.fallbackDraw = static_cast<float>(c.bits) * 0x1p-24f;
        Tick();
        EXPECT_EQ(state.*c.field, c.expected) << "draw " << c.bits << " * 2^-24";
    }
}

TEST_F(RaceTickTest, DrawsGoColumnThenSpeedForEachRivalInTurn) {
    sprites.Image2.Top = 3385;
    sprites.Image3.Top = 3435;
    sprites.Image4.Top = 3435;
    // The singles nearest 0.1, 0.2, 0.3 and 0.4 lie slightly above those decimals, so products
    // such as 0.1 * 150 floor to the whole number expected and not one below.
    host.draws = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    Tick();
    EXPECT_EQ(state.SpawnLeft2, 70);
    EXPECT_EQ(state.Speed2, 50 + 15);
    EXPECT_EQ(state.SpawnLeft3, 70 + 400);
    EXPECT_EQ(state.Speed3, 50 + 36);
    EXPECT_EQ(state.SpawnLeft4, 70 + 800);
    EXPECT_EQ(state.Speed4, 50 + 65);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "draw"), 6);
}

TEST_F(RaceTickTest, ARespawnedRivalIsNotMovedAgainUntilTheNextTick) {
    sprites.Image2.Top = 3385;
    host.draws = {0.0f, 0.0f};
    Tick();
    EXPECT_EQ(sprites.Image2.Top, 1);
    host.fallbackDraw = 0.0f;
    Tick();
    // The zero speed draw left the speed at 50, so the first move after the respawn goes from 1 to
    // 51.
    EXPECT_EQ(sprites.Image2.Top, 1 + 50);
}

struct ActivationCase {
    std::int16_t threshold;
    Sprite Sprites::*rival;
    std::string Rival() const { return rival == &Sprites::Image3 ? "Image3" : "Image4"; }
    friend void PrintTo(const ActivationCase& c, std::ostream* out) {
        *out << c.Rival() << " above " << c.threshold;
    }
};

class ActivationTest : public RaceTickTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, RivalJoinsTheTickAfterTheScorePassesItsThreshold) {
    Sprite& rival = sprites.*GetParam().rival;
    // The comparison is strict, so a score equal to the threshold leaves the rival inactive for
    // this tick.
    state.Score = GetParam().threshold;
    sprites.Image2.Top = 3385; // respawns in this tick: the score passes the threshold
    Tick();
    EXPECT_EQ(state.Score, GetParam().threshold + 1);
    EXPECT_FALSE(rival.Visible);
    EXPECT_EQ(rival.Top, 0) << "the score is compared before this tick's respawns";
    Tick();
    EXPECT_TRUE(rival.Visible);
    EXPECT_EQ(rival.Top, 50) << "it falls from its start place at the speed set at load";
}

INSTANTIATE_TEST_SUITE_P(Rivals, ActivationTest,
                         ::testing::Values(ActivationCase{10, &Sprites::Image3},
                                           ActivationCase{50, &Sprites::Image4}),
                         [](const ::testing::TestParamInfo<ActivationCase>& info) {
                             return info.param.Rival() + "Above" + Named(info.param.threshold);
                         });

TEST_F(RaceTickTest, EachCollisionSetsTheDamageReadoutAtOnce) {
    sprites.Image2.Left = sprites.Image3.Left = 1200;
    sprites.Image2.Top = 2400;
    sprites.Image3.Top = 2500; // inactive, yet tested where it stands
    Tick();
    // Two collisions give two read-outs, not one final value, and no draw follows because neither
    // rival reaches the respawn line.
    EXPECT_EQ(host.calls, (Calls{"open", "play", "reseed", "Label3=1", "Label3=2"}));
}

TEST_F(RaceTickTest, DamageOf100GoesOnAnd101EndsTheRace) {
    state.Damage = 99;
    sprites.Image2.Left = 1200;
    // The rival moves to 2450 and then 2500, so it hits once in each of the two ticks and the
    // damage goes 100, then 101.
    sprites.Image2.Top = 2400;
    EXPECT_FALSE(Tick());
    EXPECT_EQ(state.Damage, 100);
    host.Clear();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(state.Damage, 101);
    EXPECT_EQ(host.calls,
              (Calls{"open", "play", "reseed", "Label3=101", "stop", "close", "unload", "show"}));
}

TEST_F(RaceTickTest, TheLastTickCountsAllItsCollisionsAndRespawns) {
    state.Damage = 100;
    // A score above 50 makes all three rivals active, so each one moves and hits in the same tick.
    state.Score = 60;
    for (Sprite* rival : {&sprites.Image2, &sprites.Image3, &sprites.Image4}) {
        rival->Left = 1200;
        rival->Top = 3400; // 3450 after the move: collides, then respawns
    }
    EXPECT_TRUE(Tick());
    EXPECT_EQ(state.Damage, 103);
    EXPECT_EQ(state.Score, 63);
    // The closing calls must be the last four, after every read-out and draw of that tick.
    const Calls tail(host.calls.end() - 4, host.calls.end());
    EXPECT_EQ(tail, (Calls{"stop", "close", "unload", "show"}));
}

TEST_F(RaceTickTest, ScoreStopsAtItsLargestValueAndTheRaceGoesOn) {
    // One below the 16-bit limit: the first respawn reaches 32767 and the second finds the counter
    // full. The score also makes the third rival move, to 3485.
    state.Score = 32766;
    sprites.Image2.Top = 3385;
    sprites.Image3.Top = 3435;
    ASSERT_NO_THROW(Tick());
    EXPECT_EQ(state.Score, 32767);
    EXPECT_EQ(host.calls.back(), "Label1=32767");
    // The read-out is sent again for the respawn that could not raise the score.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "Label1=32767"), 2);
    EXPECT_EQ(sprites.Image3.Top, 1) << "the saturated respawn still sends the rival back";
}

TEST_F(RaceTickTest, DamagePastItsRangeIsARunTimeError) {
    // The guard compares before it adds, so the full counter throws and is never incremented past
    // its range.
    state.Damage = std::numeric_limits<std::int32_t>::max();
    sprites.Image2.Left = 1200;
    sprites.Image2.Top = 2400;
    EXPECT_THROW(Tick(), OverflowError);
}

TEST_F(RaceTickTest, AStationaryPlayerLosesARaceWithinItsBounds) {
    // A fixed seed makes the race the same on every run.
    Random random(7);
    int ticks = 0;
    host.fallbackDraw = 0.5f;
    while (!Tick()) {
        // The cap turns a race that never ends into a failure instead of a hang.
        ASSERT_LT(++ticks, 100000);
        host.Clear();
        // One value is set between ticks, so rivals that respawn in the same tick share it for
        // both column and speed.
        host.fallbackDraw = random.Draw();
    }
    EXPECT_GE(state.Damage, 101);
    // The tick before the last left at most 100, and three rivals can add at most one each, so the
    // race ends between 101 and 103.
    EXPECT_LE(state.Damage, 103);
    EXPECT_GE(state.Speed2, 50);
    // The highest speed is 199, since a draw below 1 times 150 floors to at most 149 before the
    // offset of 50.
    EXPECT_LE(state.Speed2, 199);
}

} // namespace
} // namespace race
