// The race window's handlers: load, typed characters, the timer's tick and unload.
#pragma once

#include "music/musicchannel.h"
#include "race/racehost.h"
#include "race/racestate.h"
#include "race/random.h"
#include "ui/lifecycle.h"
#include "ui/windowsystem.h"

#include <cstdint>

namespace ui {

// The race window without its toolkit: each handler passes its event on to the race rules and
// hands the window system what the rules left in the sprite records and read-outs.
class Form1 : private race::RaceHost {
public:
    Form1(WindowSystem& windows, Lifecycle& lifecycle, race::RaceState& state,
          music::MusicChannel& music);

    race::Sprites& Sprites() { return sprites_; }

    // Draws the cars at their start places; the window has just been made.
    void DrawSprites();

    void Form_Load();
    void Form_KeyPress(std::int16_t& KeyAscii);
    void Timer1_Timer();
    void Form_Unload(std::int16_t& Cancel);

    // Centres the window for the outer size the window system reports now.
    void Centre();

private:
    void SetReadout(race::Readout label, std::string_view text) override;
    void Reseed() override;
    float Draw() override;
    void MusicOpen() override;
    void MusicPlay() override;
    void MusicStop() override;
    void MusicClose() override;
    void UnloadRaceWindow() override;
    void ShowResultsWindow() override;

    WindowSystem& windows_;
    Lifecycle& lifecycle_;
    race::RaceState& state_;
    music::MusicChannel& music_;
    race::Sprites sprites_;
    race::Random random_;
};

} // namespace ui
