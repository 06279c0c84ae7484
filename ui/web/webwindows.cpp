// The page's window system: the flow's requests carried out by the page, the page's raw events
// turned into the flow's entries. Every decision of the browser front end is here.
#include "ui/web/webwindows.h"

#include "ui/design.h"
#include "ui/twips.h"
#include "ui/web/fit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ui::web {

namespace {

int Index(Window window) {
    return static_cast<int>(window);
}

// The control that takes the focus when the window opens: the first in tab order that can.
std::string_view FirstFocus(Window window) {
    const design::Control* first = nullptr;
    for (const design::Control& control : design::Of(window).controls) {
        if (control.kind == design::Kind::Button &&
            (!first || control.tabIndex < first->tabIndex)) {
            first = &control;
        }
    }
    return first ? first->name : std::string_view{};
}

// The on-screen keys, left to right.
constexpr std::array<std::string_view, 2> kTouchKeys{"4", "6"};
// A held key types again as the desktops' keyboards repeat by default: after half a second,
// then about thirty times a second.
constexpr int kRepeatDelayMilliseconds = 500;
constexpr int kRepeatMilliseconds = 33;

} // namespace

int TimerWaitMilliseconds(std::chrono::steady_clock::duration wait) {
    const double milliseconds = std::chrono::duration<double, std::milli>(wait).count();
    return milliseconds > 0 ? static_cast<int>(std::ceil(milliseconds)) : 0;
}

void WebWindows::Make(Window window) {
    if (window == Window::Form1) {
        drawn_ = {};
    }
    frames_[Index(window)] = {.made = true};
    page_.Make(Index(window));
    Refit(); // before the flow centres the window on the screen
}

void WebWindows::Show(Window window) {
    Frame& frame = frames_[Index(window)];
    if (!frame.placed) {
        Centre(window); // placed as a window manager places a new window
        frame.placed = true;
    }
    frame.shown = true;
    page_.Show(Index(window));
    PlaceTouchKeys();
    GiveFocus(window, FirstFocus(window));
    if (window == Window::Form1 && !firstFrameAsked_) {
        firstFrameAsked_ = true;
        page_.WatchFirstFrame();
    }
}

void WebWindows::Move(Window window, float left, float top) {
    Frame& frame = frames_[Index(window)];
    frame.placed = true;
    frame.left = ToPixels(left);
    frame.top = ToPixels(top);
    page_.Move(Index(window), frame.left, frame.top);
    PlaceTouchKeys();
}

void WebWindows::Destroy(Window window) {
    frames_[Index(window)] = {};
    if (focus_ && focus_->window == window) {
        focus_.reset();
    }
    page_.Destroy(Index(window));
    PlaceTouchKeys();
}

void WebWindows::SetText(Window window, Label label, std::string_view utf8) {
    page_.SetText(Index(window), design::NameOf(label), utf8);
}

void WebWindows::SetSprite(Image image, const race::Sprite& record) {
    const Drawn drawn{ToPixels(record.Left), ToPixels(record.Top), record.Visible};
    std::optional<Drawn>& last = drawn_[static_cast<std::size_t>(image)];
    if (last == drawn) {
        return;
    }
    last = drawn;
    page_.SetPicture(design::NameOf(image), drawn.left, drawn.top, drawn.visible);
}

void WebWindows::StartTimer1() {
    timerRunning_ = true;
    ++timerGeneration_;
    pace_.Start(PaceSchedule::Clock::now());
    ArmTimer();
}

void WebWindows::StopTimer1() {
    timerRunning_ = false;
    ++timerGeneration_;
}

void WebWindows::ArmTimer() {
    page_.ArmTimer(TimerWaitMilliseconds(pace_.Due() - PaceSchedule::Clock::now()),
                   timerGeneration_);
}

void WebWindows::TimerWoke(int generation) {
    if (!timerRunning_ || endStatus_ || generation != timerGeneration_) {
        return;
    }
    // A browser timer may fire a little early: then it is only armed again for the rest.
    if (pace_.Wake(PaceSchedule::Clock::now())) {
        program_->Form1_Timer1_Timer();
    }
    if (timerRunning_ && !endStatus_) {
        ArmTimer();
    }
}

TwipsSize WebWindows::ScreenSize() const {
    return {ToTwips(Screen().width), ToTwips(Screen().height)};
}

PixelSize WebWindows::Screen() const {
    return {static_cast<int>(std::floor(page_.ScreenWidth() / fit_.cssPerPixel + 1e-6)),
            static_cast<int>(std::floor(page_.ScreenHeight() / fit_.cssPerPixel + 1e-6))};
}

void WebWindows::Centre(Window window) {
    Frame& frame = frames_[Index(window)];
    frame.left = std::max(0, (Screen().width - page_.OuterWidth(Index(window))) / 2);
    frame.top = std::max(0, (Screen().height - page_.OuterHeight(Index(window))) / 2);
    page_.Move(Index(window), frame.left, frame.top);
}

void WebWindows::Refit() {
    // Both windows at one scale: the larger of those that stand sets it.
    PixelSize window;
    for (const Window w : {Window::Form1, Window::Form2}) {
        if (frames_[Index(w)].made) {
            window.width = std::max(window.width, page_.OuterWidth(Index(w)));
            window.height = std::max(window.height, page_.OuterHeight(Index(w)));
        }
    }
    if (window.width <= 0 || window.height <= 0) {
        return;
    }
    const Fit fit = FitToViewport(page_.ScreenWidth(), page_.ScreenHeight(),
                                  page_.DevicePixelRatio(), window, coarse_);
    const bool changed = !fitted_ || fit.devicePerPixel != fit_.devicePerPixel ||
                         fit.cssPerPixel != fit_.cssPerPixel || fit.keys != fit_.keys;
    fit_ = fit;
    fitted_ = true;
    if (changed) {
        page_.Fit(fit_.cssPerPixel, fit_.devicePerPixel);
    }
}

void WebWindows::ViewportChanged() {
    if (endStatus_) {
        return;
    }
    Refit();
    // Each window placed again as it was first: the race window by the flow, which centres it;
    // the results window centred, as the page placed it.
    const Frame& results = frames_[Index(Window::Form2)];
    if (results.made && results.shown) {
        Centre(Window::Form2);
    }
    if (frames_[Index(Window::Form1)].made) {
        program_->Form1_OuterSizeChanged();
    }
    PlaceTouchKeys();
}

std::optional<TwipsSize> WebWindows::OuterSize(Window window) const {
    const int width = page_.OuterWidth(Index(window));
    const int height = page_.OuterHeight(Index(window));
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return TwipsSize{ToTwips(width), ToTwips(height)};
}

void WebWindows::Post(std::function<void()> task) {
    if (endStatus_) {
        return;
    }
    posted_.push_back(std::move(task));
    page_.Post();
}

void WebWindows::RunPosted() {
    // One task a turn of the loop; tasks posted meanwhile wait for their own turn.
    if (posted_.empty() || endStatus_) {
        return;
    }
    std::function<void()> task = std::move(posted_.front());
    posted_.pop_front();
    task();
}

void WebWindows::ShowError(std::string_view utf8) {
    // The page cannot wait inside a call: the box is drawn modal, and the ended state that the
    // flow's EndProgram asks for next waits for its dismissal.
    errorOpen_ = true;
    page_.ShowError(utf8);
}

void WebWindows::EndProgram(int status) {
    endStatus_ = status;
    timerRunning_ = false;
    heldKey_ = {};
    PlaceTouchKeys();
    posted_.clear();
    if (!errorOpen_) {
        ShowEnded();
    }
}

void WebWindows::ShowEnded() {
    if (endedShown_) {
        return;
    }
    endedShown_ = true;
    page_.ShutDownMusic();
    for (const Window window : {Window::Form1, Window::Form2}) {
        if (frames_[Index(window)].made) {
            Destroy(window);
        }
    }
    page_.ShowEnded(*endStatus_);
}

void WebWindows::ErrorDismissed() {
    if (!errorOpen_) {
        return;
    }
    errorOpen_ = false;
    page_.HideError();
    if (endStatus_) {
        ShowEnded();
    }
}

void WebWindows::Again() {
    if (endedShown_) {
        page_.Reload();
    }
}

void WebWindows::Gesture() {
    // The first key or touch lets the page sound.
    if (!unlocked_ && !endStatus_) {
        unlocked_ = true;
        page_.UnlockMusic();
    }
}

void WebWindows::PointerDown() {
    Gesture();
}

std::optional<Window> WebWindows::Active() const {
    for (const Window window : {Window::Form1, Window::Form2}) {
        if (frames_[Index(window)].made) {
            return window;
        }
    }
    return std::nullopt;
}

bool WebWindows::Key(const KeyEvent& event) {
    Gesture();
    // Behind the error box and after the end, keys are the box's and the ended page's.
    const std::optional<Window> active = Active();
    if (errorOpen_ || endStatus_ || !active) {
        return false;
    }
    if (event.held.alt && event.key == "F4") {
        CloseBox(*active); // the window's close, from the keyboard
        return true;
    }
    if (*active == Window::Form2) {
        // The focused 終了 takes Enter and Space as the browser gives them to a button; Tab
        // stays on it, the window's only stop.
        return event.key == "Tab";
    }
    if (event.composing) {
        return false; // an input method's text: neither front end takes it
    }
    // Tab, Backspace and the rest stay the game's; the browser's own Control chords stay its.
    return Type(event.key, event.held) && !event.held.ctrl;
}

bool WebWindows::Type(std::string_view key, KeyModifiers held) {
    const std::vector<std::int16_t> typed = TypedCharacters(BrowserKeyText(key, held), held);
    for (const std::int16_t character : typed) {
        program_->Form1_Form_KeyPress(character);
    }
    return !typed.empty();
}

void WebWindows::CoarsePointer(bool coarse) {
    if (coarse == coarse_) {
        return;
    }
    coarse_ = coarse;
    ViewportChanged(); // the keys need room of their own
}

void WebWindows::PlaceTouchKeys() {
    if (!coarse_ && !touchKeysMade_) {
        return; // a keyboard player's page has none
    }
    touchKeysMade_ = true;
    const Frame& race = frames_[Index(Window::Form1)];
    const bool visible = coarse_ && race.made && race.shown && !endStatus_;
    const PixelSize window{page_.OuterWidth(Index(Window::Form1)),
                           page_.OuterHeight(Index(Window::Form1))};
    const TouchKeys layout = fit_.keys;
    for (std::size_t i = 0; i < kTouchKeys.size(); ++i) {
        int left = 0;
        int top = 0;
        if (layout == TouchKeys::Beside) {
            // "4" to the left of the window, "6" to its right, halfway down.
            left = i == 0 ? race.left - kTouchKeyGap - kTouchKey.width
                          : race.left + window.width + kTouchKeyGap;
            top = race.top + (window.height - kTouchKey.height) / 2;
        } else {
            // Under the window, at its two ends.
            left = i == 0 ? race.left : race.left + window.width - kTouchKey.width;
            top = race.top + window.height + kTouchKeyGap;
        }
        page_.PlaceTouchKey(kTouchKeys[i], left, top, kTouchKey.width, kTouchKey.height, visible);
    }
    if (!visible) {
        heldKey_ = {};
    }
}

void WebWindows::TouchKey(std::string_view key, bool down) {
    Gesture();
    ++repeatGeneration_;
    heldKey_ = {};
    const Frame& race = frames_[Index(Window::Form1)];
    if (!down || errorOpen_ || endStatus_ || !race.made || !race.shown) {
        return;
    }
    for (const std::string_view known : kTouchKeys) {
        if (key == known) {
            heldKey_ = known;
        }
    }
    if (heldKey_.empty()) {
        return;
    }
    Type(heldKey_, {});
    page_.ArmRepeat(kRepeatDelayMilliseconds, repeatGeneration_);
}

void WebWindows::RepeatWoke(int generation) {
    if (generation != repeatGeneration_ || heldKey_.empty() || errorOpen_ || endStatus_ ||
        !frames_[Index(Window::Form1)].made) {
        return;
    }
    Type(heldKey_, {});
    // Typing may have ended the race (a run-time error): then nothing is held any more.
    if (!heldKey_.empty() && !errorOpen_ && !endStatus_) {
        page_.ArmRepeat(kRepeatMilliseconds, repeatGeneration_);
    }
}

void WebWindows::GiveFocus(Window window, std::string_view control) {
    focus_ = Focus{window, control};
    page_.Focus(Index(window), control);
}

void WebWindows::FocusMoved(std::optional<Window> window, std::string_view control) {
    // A click or tap on a window's background, a label or a title bar takes the focus from no
    // control, as on the desktops: it goes back where the program put it, so that the keyboard
    // still reaches 終了.
    if (!focus_ || errorOpen_ || endStatus_) {
        return;
    }
    if (window == focus_->window && control == focus_->control) {
        return;
    }
    page_.Focus(Index(focus_->window), focus_->control);
}

void WebWindows::CloseBox(Window window) {
    Gesture();
    if (window == Window::Form1) {
        program_->Form1_Close();
    } else {
        program_->Form2_Close();
    }
}

void WebWindows::Click(Window window, std::string_view control) {
    Gesture();
    if (window == Window::Form2 && control == "Command2") {
        program_->Form2_Command2_Click();
    }
}

void WebWindows::FirstFrame() {
    program_->Form1_FirstFrame();
    // The synth loads behind the race, not before it; the race's music begins again at its end,
    // as the Linux player's does.
    page_.PrepareMusic(/*loop=*/true);
}

} // namespace ui::web
