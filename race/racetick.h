// One step of the race: every rule except steering.
#pragma once

#include "race/racehost.h"
#include "race/racestate.h"

namespace race {

// The rules' constants, in twips.
inline constexpr std::int16_t Image3ActiveAbove = 10;
inline constexpr std::int16_t Image4ActiveAbove = 50;
inline constexpr float CollisionLine = 2250; // a rival collides only below this Top
inline constexpr float CollisionHalfWidth = 355;
inline constexpr float RespawnLine = 3435; // a rival respawns from this Top on
inline constexpr float RespawnTop = 1;
inline constexpr int ColumnSpan = 2000;
inline constexpr int ColumnOffset = 70;
inline constexpr int SpeedOffset = 50;
inline constexpr std::int32_t DamageLimit = 100; // the race ends above this

// Runs one tick. The tick that ends the race says so by asking the host to stop and close the
// music, unload the race window and show the results, in that order. Throws OverflowError where
// a guarded conversion fails.
void RaceTick(RaceState& state, Sprites& sprites, RaceHost& host);

} // namespace race
