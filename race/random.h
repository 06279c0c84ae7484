// The game's random generator: uniform singles in [0, 1), reseeded from a clock reading.
#pragma once

#include <cstdint>

namespace race {

class Random {
public:
    explicit Random(std::uint64_t seed = 0);

    // Mixes a clock reading into the current state. Equal readings on two ticks still lead to
    // different sequences, because the state they are mixed into has moved on.
    void Reseed(std::uint64_t clockReading);

    // 24 random bits scaled by 2^-24: exactly representable, and never 1.
    float Draw();

private:
    std::uint64_t Next();

    std::uint64_t state_;
};

} // namespace race
