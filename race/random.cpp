// The game's random generator: splitmix64, with clock readings folded into its state.
#include "race/random.h"

namespace race {

namespace {
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
} // namespace

Random::Random(std::uint64_t seed) : state_(Mix(seed)) {}

void Random::Reseed(std::uint64_t clockReading) {
    state_ = Mix(state_ ^ Mix(clockReading)) + 0x9e3779b97f4a7c15ULL;
}

std::uint64_t Random::Next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return Mix(state_);
}

float Random::Draw() {
    return static_cast<float>(Next() >> 40) * 0x1p-24f;
}

} // namespace race
