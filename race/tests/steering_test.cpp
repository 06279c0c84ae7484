// Steering by typed characters, with its two recovery rules, against the player's sprite record.
#include "race/simulation.h"
#include "race/steering.h"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace race {
namespace {

// Checks how one typed character moves the player's car sideways, first as a table of single steps
// and then over long runs. Each StepCase gives a place, a key and the place expected after one
// SteeringStep, and the same cases supply the test names and the failure messages. The later tests
// repeat one key at the ends of the road, and let the simulation type at random through whole
// races.
constexpr std::int16_t Four = '4';
constexpr std::int16_t Six = '6';

struct StepCase {
    float before;
    std::int16_t key;
    float after;
    // GoogleTest finds this by the argument's type and prints the case with it when a check fails.
    friend void PrintTo(const StepCase& c, std::ostream* out) {
        *out << "at " << c.before << ", key " << c.key;
        // The range is tested first because isprint is undefined for negative values other than
        // EOF; codes from 128 up are shown as numbers only.
        if (c.key >= 0 && c.key < 128 && std::isprint(c.key)) {
            *out << " ('" << static_cast<char>(c.key) << "')";
        }
        *out << ", to " << c.after;
    }
};

// "At100Key4To300": the place before, the key (by its character where that is a letter or a
// digit, else by its code) and the place after.
std::string StepName(const ::testing::TestParamInfo<StepCase>& info) {
    const StepCase& c = info.param;
    const bool printable = c.key >= 0 && c.key < 128 && std::isalnum(c.key);
    // Test names may hold only letters, digits and underscores. Rounding to a whole number keeps
    // the decimal point of a float out of them, and a space becomes Code32.
    return "At" + std::to_string(std::lround(c.before)) +
           (printable ? "Key" + std::string(1, static_cast<char>(c.key))
                      : "Code" + std::to_string(c.key)) +
           "To" + std::to_string(std::lround(c.after));
}

class SteeringStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteeringStepTest, MovesByRecoveryThenBySteering) {
    Sprite player = Sprites{}.Image1;
    player.Left = GetParam().before;
    SteeringStep(player, GetParam().key);
    EXPECT_EQ(player.Left, GetParam().after);
    EXPECT_EQ(player.Top, 2760) << "steering never changes anything but Left";
    EXPECT_TRUE(player.Visible);
}

// At 100 the car is first brought in to 200 and then steered, so '4' ends at 100, '6' at 300 and
// other keys at 200. 2100 mirrors this through 2000. At 200 and 2000 there is no recovery, and a
// key that does not steer leaves the car in place.
INSTANTIATE_TEST_SUITE_P(Ends, SteeringStepTest,
                         ::testing::Values(StepCase{100, Four, 100}, StepCase{100, Six, 300},
                                           StepCase{100, 'a', 200}, StepCase{100, ' ', 200},
                                           StepCase{100, '5', 200}, StepCase{200, Four, 100},
                                           StepCase{200, Six, 300}, StepCase{200, 'x', 200},
                                           StepCase{2000, Four, 1900}, StepCase{2000, Six, 2100},
                                           StepCase{2000, 'x', 2000}, StepCase{2100, Four, 1900},
                                           StepCase{2100, Six, 2100}, StepCase{2100, 'Z', 2000},
                                           StepCase{2100, 0, 2000}, StepCase{2100, 255, 2000}),
                         StepName);

// Away from the ends a steering key moves the car by exactly 100, and '8' shows that other digits
// do nothing.
INSTANTIATE_TEST_SUITE_P(Middle, SteeringStepTest,
                         ::testing::Values(StepCase{300, Four, 200}, StepCase{300, Six, 400},
                                           StepCase{1200, Four, 1100}, StepCase{1200, Six, 1300},
                                           StepCase{1900, Four, 1800}, StepCase{1900, Six, 2000},
                                           StepCase{1200, '8', 1200}),
                         StepName);

// Beyond what one recovery step brings back into the steering window: recovered, not steered.
INSTANTIATE_TEST_SUITE_P(Unreachable, SteeringStepTest,
                         ::testing::Values(StepCase{50, Four, 150}, StepCase{2200, Six, 2100}),
                         StepName);

TEST(SteeringTest, RepeatedKeysStopAtTheEndsOfTheRoad) {
    struct Run {
        std::int16_t key;
        int presses;
        float end;
    };
    // Each key is run with one press more as well: at 100 a further '4' goes in to 200 and back to
    // 100, so the place holds.
    for (const Run& run :
         {Run{Four, 11, 100}, Run{Four, 12, 100}, Run{Six, 9, 2100}, Run{Six, 10, 2100}}) {
        Sprite player = Sprites{}.Image1;
        for (int i = 0; i < run.presses; ++i) {
            SteeringStep(player, run.key);
        }
        EXPECT_EQ(player.Left, run.end) << run.presses << " presses of " << char(run.key);
    }
}

// One random character code before each tick, through whole races: the simulation types them.
TEST(SteeringTest, AMillionRandomCharactersAmongTicksKeepTheCarOnItsTwentyOnePlaces) {
    Simulation simulation(2024, true);
    long characters = 0;
    while (characters < 1'000'000) {
        bool offRoad = false;
        // One character is typed before each tick, so the tick count is also the number of
        // characters.
        characters += simulation
                          .Run([&](const RaceState&, const Sprites& sprites) {
                              const float left = sprites.Image1.Left;
                              // Once set, the flag stays set, so a single bad place is still known
                              // when the race ends.
                              offRoad = offRoad || !(left >= 100 && left <= 2100 &&
                                                     std::fmod(left, 100.0f) == 0);
                          })
                          .ticks;
        ASSERT_FALSE(offRoad) << "within the first " << characters << " characters";
    }
}

} // namespace
} // namespace race
