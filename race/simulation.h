// Whole races played through the real rules without a window, for race-sim and the soak test.
#pragma once

#include "racehost.h"
#include "racestate.h"
#include "random.h"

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
class Simulation : private RaceHost {
public:
    static constexpr std::uint64_t TickNanoseconds = 15'625'000; // 64 ticks a second

    Simulation(std::uint64_t seed, bool randomSteering);

    // Called after every tick with the state and sprites as that tick left them.
    using Observer = std::function<void(const RaceState&, const Sprites&)>;

    // Plays one race from the race window's load to the tick that ends it.
    RaceResult Run(const Observer& afterTick = {});

private:
    void SetReadout(Readout, std::string_view) override {}
    void Reseed() override;
    float Draw() override { return random_.Draw(); }
    void MusicOpen() override {}
    void MusicPlay() override {}
    void MusicStop() override {}
    void MusicClose() override {}
    void UnloadRaceWindow() override {}
    void ShowResultsWindow() override {}

    Random random_;
    std::uint64_t clock_;
    bool randomSteering_;
};

} // namespace race
