// The pace of the race: one tick every 15.625 ms, 64 a second.
#pragma once

#include <chrono>

namespace race {

// The race was tuned on a desktop whose timer, asked for 1 ms, delivered 64 ticks a second;
// every motion is counted per tick, so this is the speed of the game.
inline constexpr std::chrono::nanoseconds TickPeriod{15'625'000};

} // namespace race
