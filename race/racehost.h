// What the race rules need from outside: read-outs, random numbers, music and the windows.
#pragma once

#include <string_view>

namespace race {

enum class Readout {
    Label1, // score
    Label3, // damage
};

// Supplied by the race window, and in tests by a recording stand-in. Every call is synchronous
// and happens on the event thread, inside a tick.
class RaceHost {
public:
    virtual ~RaceHost() = default;

    virtual void SetReadout(Readout label, std::string_view text) = 0;

    // Reseeds the random generator from the clock; called once at the start of every tick.
    virtual void Reseed() = 0;
    // A uniform draw with 0 <= r < 1.
    virtual float Draw() = 0;

    // Music requests; their results are of no interest to the race.
    virtual void MusicOpen() = 0;
    virtual void MusicPlay() = 0;
    virtual void MusicStop() = 0;
    virtual void MusicClose() = 0;

    virtual void UnloadRaceWindow() = 0;
    virtual void ShowResultsWindow() = 0;
};

} // namespace race
