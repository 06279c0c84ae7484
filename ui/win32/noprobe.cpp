// The game's own program: no probe, every call empty.
#include "ui/win32/probe.h"

namespace ui::win32::probe {

void SetUp(race::RaceState&, race::Sprites&) {}
void Woke() {}
void TickBegins() {}
void TickEnds(const race::RaceState&) {}
void ModalTimer(bool) {}
void Write(int) {}

} // namespace ui::win32::probe
