// The results window's handlers and its rating of the final score.
#pragma once

#include "music/musicchannel.h"
#include "race/racestate.h"
#include "ui/design.h"
#include "ui/lifecycle.h"
#include "ui/windowsystem.h"

#include <cstdint>
#include <string_view>

namespace ui {

// The four messages by fixed thresholds; every score has one.
std::string_view RatingMessage(std::int16_t score);

// The text that "Label3" holds in the window's design, before its load handler runs.
inline constexpr std::string_view InitialRating = design::Find(design::Form2, "Label3").text;

class Form2 {
public:
    Form2(WindowSystem& windows, Lifecycle& lifecycle, const race::RaceState& state,
          music::MusicChannel& music);

    void Form_Load();
    void Command2_Click();
    void Form_Unload(std::int16_t& Cancel);

private:
    WindowSystem& windows_;
    Lifecycle& lifecycle_;
    const race::RaceState& state_;
    music::MusicChannel& music_;
};

} // namespace ui
