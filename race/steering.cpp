// The player's steering: recovery first, for every character, then the move.
#include "race/steering.h"

namespace race {

namespace {
constexpr float Step = 100;
constexpr float LowerRecovery = 190;
constexpr float UpperRecovery = 2000;
constexpr float SteerFrom = 190;
constexpr float SteerTo = 2050;
} // namespace

void SteeringStep(Sprite& player, std::int16_t keyAscii) {
    // These two rules, not a test of the destination, are what keep the car on the road.
    if (player.Left < LowerRecovery) {
        player.Left = player.Left + Step;
    }
    if (player.Left > UpperRecovery) {
        player.Left = player.Left - Step;
    }
    if (player.Left >= SteerFrom && player.Left <= SteerTo) {
        if (keyAscii == LeftKey) {
            player.Left = player.Left - Step;
        } else if (keyAscii == RightKey) {
            player.Left = player.Left + Step;
        }
    }
}

} // namespace race
