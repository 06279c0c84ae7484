// What the end-to-end scenarios read of a run, in a build made for them (VORK_PROBE): each tick's
// time and length, the message loop's wake-ups, the modal loops, the counters. The game's own
// build carries none of it: every call below is empty there.
#pragma once

#include "race/racestate.h"

namespace ui::win32::probe {

#ifdef VORK_PROBE
// Reads the start the scenario asks for: the counters (VORK_PROBE_SCORE, VORK_PROBE_DAMAGE) and
// the cars' places (VORK_PROBE_PLACES).
void SetUp(race::RaceState& state, race::Sprites& sprites);
void Woke(); // the message loop's wait returned
void TickBegins();
void TickEnds(const race::RaceState& state);
void ModalTimer(bool running);
// The end of the message loop, with the exit status. Every record goes to the file
// VORK_PROBE_FILE names, as it comes.
void Write(int status);
#else
inline void SetUp(race::RaceState&, race::Sprites&) {}
inline void Woke() {}
inline void TickBegins() {}
inline void TickEnds(const race::RaceState&) {}
inline void ModalTimer(bool) {}
inline void Write(int) {}
#endif

} // namespace ui::win32::probe
