// The race without its window: read-outs, music and the change of windows all dropped.
#pragma once

#include "race/racehost.h"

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
    // The race's last tick unloads the race window; without one, that is the end of the race.
    void UnloadRaceWindow() override { raceOver_ = true; }
    void ShowResultsWindow() override {}

    bool RaceIsOver() const { return raceOver_; }
    // Ready for another race, as a new run of the program would be.
    void StartAgain() { raceOver_ = false; }

private:
    bool raceOver_ = false;
};

} // namespace race
