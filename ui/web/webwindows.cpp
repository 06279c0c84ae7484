// The page's window system: the flow's requests drawn by the page's script, its events passed on.
#include "ui/web/webwindows.h"

#include "ui/design.h"
#include "ui/twips.h"

#include <chrono>
#include <emscripten/emscripten.h>

// The page's side of each request: Module.vork is page.js's window system.
EM_JS(void, js_make, (int window), { Module.vork.make(window); });
EM_JS(void, js_show, (int window), { Module.vork.show(window); });
EM_JS(void, js_move, (int window, int left, int top), { Module.vork.move(window, left, top); });
EM_JS(void, js_destroy, (int window), { Module.vork.destroy(window); });
EM_JS(void, js_set_text, (int window, const char* name, const char* text, int length),
      { Module.vork.setText(window, UTF8ToString(name), UTF8ToString(text, length)); });
EM_JS(void, js_set_sprite, (const char* name, int left, int top, int visible),
      { Module.vork.setSprite(UTF8ToString(name), left, top, visible != 0); });
EM_JS(int, js_screen_width, (), { return Module.vork.screenWidth(); });
EM_JS(int, js_screen_height, (), { return Module.vork.screenHeight(); });
EM_JS(int, js_outer_width, (int window), { return Module.vork.outerWidth(window); });
EM_JS(int, js_outer_height, (int window), { return Module.vork.outerHeight(window); });
EM_JS(void, js_post, (), { Module.vork.post(); });
EM_JS(void, js_arm_timer, (double milliseconds, int generation),
      { Module.vork.armTimer(milliseconds, generation); });
EM_JS(void, js_show_error, (const char* text, int length),
      { Module.vork.showError(UTF8ToString(text, length)); });
EM_JS(void, js_end_program, (int status), { Module.vork.endProgram(status); });

namespace ui::web {

namespace {

int Index(Window window) {
    return static_cast<int>(window);
}

// Owned by the design, so the page's script can keep the pointer for as long as it likes.
const char* NameOf(std::string_view name) {
    return name.data(); // the design's names are literals, each followed by its terminator
}

} // namespace

void WebWindows::Make(Window window) {
    if (window == Window::Form1) {
        drawn_ = {};
    }
    js_make(Index(window));
}

void WebWindows::Show(Window window) {
    js_show(Index(window));
}

void WebWindows::Move(Window window, float left, float top) {
    js_move(Index(window), ToPixels(left), ToPixels(top));
}

void WebWindows::Destroy(Window window) {
    js_destroy(Index(window));
}

void WebWindows::SetText(Window window, Label label, std::string_view utf8) {
    js_set_text(Index(window), NameOf(design::NameOf(label)), utf8.data(),
                static_cast<int>(utf8.size()));
}

void WebWindows::SetSprite(Image image, const race::Sprite& record) {
    const Drawn drawn{ToPixels(record.Left), ToPixels(record.Top), record.Visible};
    std::optional<Drawn>& last = drawn_[static_cast<std::size_t>(image)];
    if (last == drawn) {
        return;
    }
    last = drawn;
    js_set_sprite(NameOf(design::NameOf(image)), drawn.left, drawn.top, drawn.visible ? 1 : 0);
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
    const auto wait = pace_.Due() - PaceSchedule::Clock::now();
    const double milliseconds = std::chrono::duration<double, std::milli>(wait).count();
    js_arm_timer(milliseconds > 0 ? milliseconds : 0, timerGeneration_);
}

void WebWindows::TimerWoke(int generation) {
    if (!timerRunning_ || ended_ || generation != timerGeneration_) {
        return;
    }
    // A browser timer may fire a little early: then it is only armed again for the rest.
    if (pace_.Wake(PaceSchedule::Clock::now())) {
        program_->Form1_Timer1_Timer();
    }
    if (timerRunning_ && !ended_) {
        ArmTimer();
    }
}

TwipsSize WebWindows::ScreenSize() const {
    return {ToTwips(js_screen_width()), ToTwips(js_screen_height())};
}

std::optional<TwipsSize> WebWindows::OuterSize(Window window) const {
    const int width = js_outer_width(Index(window));
    const int height = js_outer_height(Index(window));
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return TwipsSize{ToTwips(width), ToTwips(height)};
}

void WebWindows::Post(std::function<void()> task) {
    if (ended_) {
        return;
    }
    posted_.push_back(std::move(task));
    js_post();
}

void WebWindows::RunPosted() {
    // One task a turn of the loop; tasks posted meanwhile wait for their own turn.
    if (posted_.empty() || ended_) {
        return;
    }
    std::function<void()> task = std::move(posted_.front());
    posted_.pop_front();
    task();
}

void WebWindows::ShowError(std::string_view utf8) {
    // The page cannot wait inside a call: the box is drawn modal, and the ended state that the
    // flow's EndProgram asks for next waits for its dismissal.
    js_show_error(utf8.data(), static_cast<int>(utf8.size()));
}

void WebWindows::EndProgram(int status) {
    ended_ = true;
    timerRunning_ = false;
    posted_.clear();
    js_end_program(status);
}

} // namespace ui::web
