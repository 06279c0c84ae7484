// The race window's handlers: load, typed characters, the timer's tick and unload.
#include "ui/form1.h"

#include "race/racetick.h"
#include "race/steering.h"
#include "ui/centring.h"
#include "ui/design.h"

#include <chrono>

namespace ui {

namespace {

// Serves only as a seed: the count is in the steady clock's own unit and says nothing about the
// time of day.
std::uint64_t ClockReading() {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

// Only stores the references and seeds the generator. It calls nothing through them, which lets
// Program pass itself while it is still being constructed.
Form1::Form1(WindowSystem& windows, Lifecycle& lifecycle, race::RaceState& state,
             music::MusicChannel& music)
    : windows_(windows), lifecycle_(lifecycle), state_(state), music_(music),
      random_(ClockReading()) {}

void Form1::DrawSprites() {
    windows_.SetSprite(Image::Image1, sprites_.Image1);
    windows_.SetSprite(Image::Image2, sprites_.Image2);
    windows_.SetSprite(Image::Image3, sprites_.Image3);
    windows_.SetSprite(Image::Image4, sprites_.Image4);
}

// The timer starts last, so that the first tick finds the start speeds set.
void Form1::Form_Load() {
    Centre();
    race::SetStartSpeeds(state_);
    windows_.StartTimer1();
}

// Runs at load and again whenever Program hears that the outer size changed, which corrects a
// first placement made from the client area alone.
void Form1::Centre() {
    const TwipsSize screen = windows_.ScreenSize();
    // Until the window system tells the frame around the client area, the client area alone.
    const TwipsSize outer = windows_.OuterSize(Window::Form1).value_or(design::Form1.client);
    const std::int32_t top = CentredOrigin(screen.Height, outer.Height);
    const auto left = static_cast<float>(CentredOrigin(screen.Width, outer.Width));
    windows_.Move(Window::Form1, left, static_cast<float>(top));
}

// Steering is handed the record of Image1 alone, so only that sprite is sent on.
void Form1::Form_KeyPress(std::int16_t& KeyAscii) {
    race::SteeringStep(sprites_.Image1, KeyAscii);
    windows_.SetSprite(Image::Image1, sprites_.Image1);
}

// RaceTick works on the shared state and the sprite records, and calls back into this object
// through the RaceHost overrides below. One of them may unload the window during the call.
void Form1::Timer1_Timer() {
    race::RaceTick(state_, sprites_, *this);
    // After the last tick the window and its cars are gone.
    if (lifecycle_.IsLoaded(Window::Form1)) {
        DrawSprites();
    }
}

void Form1::Form_Unload(std::int16_t& /*Cancel*/) {
    music_.Stop();
    music_.Close();
}

// Any read-out other than Label1 goes to Label3.
void Form1::SetReadout(race::Readout label, std::string_view text) {
    windows_.SetText(Window::Form1, label == race::Readout::Label1 ? Label::Label1 : Label::Label3,
                     text);
}

void Form1::Reseed() {
    random_.Reseed(ClockReading());
}

float Form1::Draw() {
    return random_.Draw();
}

void Form1::MusicOpen() {
    music_.Open();
}

void Form1::MusicPlay() {
    music_.Play();
}

void Form1::MusicStop() {
    music_.Stop();
}

void Form1::MusicClose() {
    music_.Close();
}

// Program runs Form_Unload and destroys the window before this returns to the running tick; this
// object itself lives on.
void Form1::UnloadRaceWindow() {
    lifecycle_.Unload(Window::Form1);
}

// Loading the results window reads the score from the race state that both forms share.
void Form1::ShowResultsWindow() {
    lifecycle_.Show(Window::Form2);
}

} // namespace ui
