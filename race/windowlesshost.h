// The race without its window: read-outs, music and the change of windows all dropped.
#pragma once

#include "racehost.h"

namespace race {

// For whole races played headless (race-sim, the soak, the tick benchmark): only the random
// generator and its reseed are left to the one who plays.
class WindowlessHost : public RaceHost {
public:
    void SetReadout(Readout, std::string_view) override {}
    void MusicOpen() override {}
    void MusicPlay() override {}
    void MusicStop() override {}
    void MusicClose() override {}
    void UnloadRaceWindow() override {}
    void ShowResultsWindow() override {}
};

} // namespace race
