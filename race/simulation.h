// Whole races played through the real rules without a window, for race-sim and the soak test.
#pragma once

#include "race/racestate.h"
#include "race/random.h"
#include "race/tickperiod.h"
#include "race/windowlesshost.h"

#include <cstdint>
#include <functional>

namespace race {

struct RaceResult {
    std::int16_t score = 0;
    std::int32_t damage = 0;
    long ticks = 0;
};

// Stands in for the race window: a simulated clock for the reseed at the race window's pace,
// optional random typing before each tick, and every other call dropped.
class Simulation : private WindowlessHost {
public:
    Simulation(std::uint64_t seed, bool randomSteering);

    // Called after every tick with the state and sprites as that tick left them.
    using Observer = std::function<void(const RaceState&, const Sprites&)>;

    // Plays one race from the race window's load to the tick that ends it.
    RaceResult Run(const Observer& afterTick = {});

private:
    void Reseed() override;
    float Draw() override { return random_.Draw(); }

    Random random_;
    std::uint64_t clock_;
    bool randomSteering_;
};

} // namespace race
