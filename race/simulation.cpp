// Whole races played through the real rules without a window.
#include "race/simulation.h"

#include "race/racetick.h"
#include "race/steering.h"

namespace race {

Simulation::Simulation(std::uint64_t seed, bool randomSteering)
    : random_(seed), clock_(seed), randomSteering_(randomSteering) {}

void Simulation::Reseed() {
    clock_ += static_cast<std::uint64_t>(TickPeriod.count());
    random_.Reseed(clock_);
}

RaceResult Simulation::Run(const Observer& afterTick) {
    RaceState state;
    Sprites sprites;
    SetStartSpeeds(state);
    RaceResult result;
    StartAgain();
    while (!RaceIsOver()) {
        if (randomSteering_) {
            // Any character code a keyboard can type, one before each tick.
            SteeringStep(sprites.Image1, static_cast<std::int16_t>(random_.Draw() * 256));
        }
        RaceTick(state, sprites, *this);
        ++result.ticks;
        if (afterTick) {
            afterTick(state, sprites);
        }
    }
    result.score = state.Score;
    result.damage = state.Damage;
    return result;
}

} // namespace race
