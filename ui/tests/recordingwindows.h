// A window system that writes every step the flow asks of it into one log, for the flow's tests.
#pragma once

#include "ui/windowsystem.h"

#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui::testing {

inline std::string Name(Window window) {
    return window == Window::Form1 ? "Form1" : "Form2";
}

// Steps are logged as "make Form1", "sprite Image2 2040 0 on", "text Form2.Label1 77",
// "timer on", "post", "error …", "end 0". Posted tasks wait for RunLoop(), as an event loop
// runs them only after the event being handled.
class RecordingWindows : public WindowSystem {
public:
    explicit RecordingWindows(std::vector<std::string>& log) : log_(log) {}

    TwipsSize screen{15360, 11520}; // 1024 × 768 pixels
    std::optional<TwipsSize> outer; // unknown, as before a window manager tells it
    std::string throwIn;            // the first word of a step that throws instead
    std::function<void()> onShowError;
    // Runs inside Destroy, after the step is logged: a toolkit may report a close of the window
    // it is taking down.
    std::function<void(Window)> onDestroy;

    // Runs the posted tasks in order, those they post included.
    void RunLoop() {
        while (!posted_.empty()) {
            auto task = std::move(posted_.front());
            posted_.pop_front();
            task();
        }
    }

    void Make(Window window) override { Step("make " + Name(window)); }
    void Show(Window window) override { Step("show " + Name(window)); }
    void Move(Window window, float left, float top) override {
        std::ostringstream step;
        step << "move " << Name(window) << ' ' << left << ' ' << top;
        Step(step.str());
    }
    void Destroy(Window window) override {
        Step("destroy " + Name(window));
        if (onDestroy) {
            onDestroy(window);
        }
    }
    void SetText(Window window, Label label, std::string_view utf8) override {
        Step("text " + Name(window) + (label == Label::Label1 ? ".Label1 " : ".Label3 ") +
             std::string(utf8));
    }
    void SetSprite(Image image, const race::Sprite& record) override {
        std::ostringstream step;
        step << "sprite Image" << static_cast<int>(image) + 1 << ' ' << record.Left << ' '
             << record.Top << (record.Visible ? " on" : " off");
        Step(step.str());
    }
    void StartTimer1() override { Step("timer on"); }
    void StopTimer1() override { Step("timer off"); }
    TwipsSize ScreenSize() const override { return screen; }
    std::optional<TwipsSize> OuterSize(Window) const override { return outer; }
    void Post(std::function<void()> task) override {
        Step("post");
        posted_.push_back(std::move(task));
    }
    void ShowError(std::string_view utf8) override {
        Step("error " + std::string(utf8));
        if (onShowError) {
            onShowError();
        }
    }
    void EndProgram(int status) override { Step("end " + std::to_string(status)); }

private:
    void Step(std::string step) {
        if (!throwIn.empty() && step.rfind(throwIn, 0) == 0) {
            throw std::runtime_error("window system failed at " + step);
        }
        log_.push_back(std::move(step));
    }

    std::vector<std::string>& log_;
    std::deque<std::function<void()>> posted_;
};

} // namespace ui::testing
