// The player's steering: one step per typed character.
#pragma once

#include "race/racestate.h"

#include <cstdint>

namespace race {

inline constexpr std::int16_t LeftKey = 52;  // "4"
inline constexpr std::int16_t RightKey = 54; // "6"

// Pulls a car beyond either recovery bound back by one step, then steers by the character code.
void SteeringStep(Sprite& player, std::int16_t keyAscii);

} // namespace race
