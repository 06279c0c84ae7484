// The page's window system: the flow's requests drawn by the page's script, its events passed on.
#pragma once

#include "ui/paceschedule.h"
#include "ui/program.h"
#include "ui/windowsystem.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>

namespace ui::web {

// Draws nothing itself: each request goes to the page's script (page.js), which builds the
// windows from the design that PageJson() hands it. Sizes cross in CSS pixels, converted here
// by ui/twips.h.
class WebWindows : public WindowSystem {
public:
    void Attach(Program& program) { program_ = &program; }

    void Make(Window window) override;
    void Show(Window window) override;
    void Move(Window window, float left, float top) override;
    void Destroy(Window window) override;
    void SetText(Window window, Label label, std::string_view utf8) override;
    void SetSprite(Image image, const race::Sprite& record) override;
    void StartTimer1() override;
    void StopTimer1() override;
    TwipsSize ScreenSize() const override;
    std::optional<TwipsSize> OuterSize(Window window) const override;
    void Post(std::function<void()> task) override;
    void ShowError(std::string_view utf8) override;
    void EndProgram(int status) override;

    // From the page's loop.
    void RunPosted();
    void TimerWoke(int generation);

private:
    void ArmTimer();

    // Each car's place and visibility as last sent, in pixels: a car that has not moved since
    // costs the tick no call into the page.
    struct Drawn {
        int left, top;
        bool visible;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    std::array<std::optional<Drawn>, 4> drawn_{};

    Program* program_ = nullptr;
    PaceSchedule pace_;
    bool timerRunning_ = false;
    int timerGeneration_ = 0; // a wake armed before a stop finds a newer generation and is dropped
    std::deque<std::function<void()>> posted_;
    bool ended_ = false;
};

} // namespace ui::web
