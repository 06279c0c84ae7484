// How a failing test prints the race's records: by their fields' names and values, not as bytes.
#pragma once

#include "race/racestate.h"

#include <ostream>

namespace race {

inline void PrintTo(const RaceState& s, std::ostream* out) {
    *out << "{Damage " << s.Damage << ", Score " << s.Score << ", Speed2 " << s.Speed2
         << ", Speed3 " << s.Speed3 << ", Speed4 " << s.Speed4 << ", SpawnLeft3 " << s.SpawnLeft3
         << ", SpawnLeft4 " << s.SpawnLeft4 << ", SpawnLeft2 " << s.SpawnLeft2 << "}";
}

inline void PrintTo(const Sprite& s, std::ostream* out) {
    *out << "{Left " << s.Left << ", Top " << s.Top << ", " << s.Width << " x " << s.Height
         << (s.Visible ? ", shown}" : ", hidden}");
}

} // namespace race
