// The results window's handlers and its rating of the final score.
#include "ui/form2.h"

#include "race/counters.h"

namespace ui {

std::string_view RatingMessage(std::int16_t score) {
    // Each passing test replaces the message, so the last one that passes decides.
    std::string_view message = InitialRating;
    if (score > 60) {
        message = "人並みですね";
    }
    if (score > 130) {
        message = "なかなかです";
    }
    if (score > 250) {
        message = "人間か？";
    }
    return message;
}

Form2::Form2(WindowSystem& windows, Lifecycle& lifecycle, const race::RaceState& state,
             music::MusicChannel& music)
    : windows_(windows), lifecycle_(lifecycle), state_(state), music_(music) {}

void Form2::Form_Load() {
    windows_.SetText(Window::Form2, Label::Label1, race::ReadoutText(state_.Score));
    windows_.SetText(Window::Form2, Label::Label3, RatingMessage(state_.Score));
}

void Form2::Command2_Click() {
    music_.Stop();
    music_.Close();
    lifecycle_.EndProgram(0);
}

void Form2::Form_Unload(std::int16_t& /*Cancel*/) {
    music_.Stop();
    music_.Close();
}

} // namespace ui
