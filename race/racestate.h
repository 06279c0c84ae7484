// The shared race variables and the car sprites, as plain records.
#pragma once

#include <cstdint>

namespace race {

// Counters and rival parameters of the one race of a run. Field order and widths are part of
// the rules: Damage is 32-bit, the rest 16-bit, and every increment is range-checked.
struct RaceState {
    std::int32_t Damage = 0;
    std::int16_t Score = 0;
    std::int16_t Speed2 = 0;
    std::int16_t Speed3 = 0;
    std::int16_t Speed4 = 0;
    std::int16_t SpawnLeft3 = 0;
    std::int16_t SpawnLeft4 = 0;
    std::int16_t SpawnLeft2 = 0;

    friend bool operator==(const RaceState&, const RaceState&) = default;
};

// One car picture on the road, in twips from the top-left corner of the race window's client area.
struct Sprite {
    float Left = 0;
    float Top = 0;
    int Width = 360;
    int Height = 510;
    bool Visible = true;

    friend bool operator==(const Sprite&, const Sprite&) = default;
};

// The four cars, created with their start geometry when the race window loads.
struct Sprites {
    Sprite Image1{1200, 2760, 360, 510, true}; // the player
    Sprite Image2{2040, 0, 360, 510, true};    // first rival, always racing
    Sprite Image3{480, 0, 360, 510, false};    // second rival, joins above score 10
    Sprite Image4{1200, 0, 360, 510, false};   // third rival, joins above score 50

    friend bool operator==(const Sprites&, const Sprites&) = default;
};

// What the race window's load does to the shared variables: the rivals start at speed 50.
inline void SetStartSpeeds(RaceState& state) {
    state.Speed4 = 50;
    state.Speed2 = 50;
    state.Speed3 = 50;
}

} // namespace race
