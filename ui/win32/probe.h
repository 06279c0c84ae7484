// What the end-to-end scenarios read of a run, in a build made for them: each tick's time and
// length, the message loop's wake-ups, the modal loops, the counters. The program the scenarios
// run links probe.cpp; the game links noprobe.cpp, where every call below is empty.
#pragma once

#include "race/racestate.h"

namespace ui::win32::probe {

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

} // namespace ui::win32::probe
