// The page's window system: the flow's requests carried out by the page, the page's raw events
// turned into the flow's entries. Every decision of the browser front end is here.
#pragma once

#include "ui/keytyping.h"
#include "ui/paceschedule.h"
#include "ui/program.h"
#include "ui/web/fit.h"
#include "ui/web/page.h"
#include "ui/windowsystem.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

namespace ui::web {

// A key event as the browser gives it.
struct KeyEvent {
    std::string_view key;  // KeyboardEvent.key, UTF-8
    std::string_view code; // KeyboardEvent.code: the key's place, whatever the layout
    KeyModifiers held;
    bool repeat = false;    // the key held down: types again, as on the desktops
    bool composing = false; // inside an input method's composition
};

// The whole milliseconds a browser timer waits for a wake due after `wait`: never early, since
// a timer that fires early only costs another arming.
int TimerWaitMilliseconds(std::chrono::steady_clock::duration wait);

// Draws nothing itself: each request goes to the page, which builds the windows from the design
// that PageJson() hands it. Sizes cross in CSS pixels, converted here by ui/twips.h.
class WebWindows : public WindowSystem {
public:
    explicit WebWindows(Page& page) : page_(page) {}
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

    // The page's events. Key says whether the page keeps the key from the browser's own use.
    bool Key(const KeyEvent& event);
    void PointerDown();
    void CloseBox(Window window);
    // The keyboard focus went to that control of a window (empty: its client area), or
    // somewhere outside the windows (no window).
    void FocusMoved(std::optional<Window> window, std::string_view control);
    // Whether the page's pointer is coarse (a finger): then the on-screen keys stand by the race
    // window.
    void CoarsePointer(bool coarse);
    // An on-screen key pressed or released.
    void TouchKey(std::string_view key, bool down);
    void RepeatWoke(int generation);
    // The viewport's size or device pixel ratio changed (a resize, a rotation, a zoom): the
    // windows are fitted to it again at once.
    void ViewportChanged();
    void Click(Window window, std::string_view control);
    void ErrorDismissed();
    void Again();
    void FirstFrame();
    void RunPosted();
    void TimerWoke(int generation);

private:
    void ArmTimer();
    void Gesture();
    void ShowEnded();
    void GiveFocus(Window window, std::string_view control);
    // The characters a key types, given to the race window's key handler: whether any were.
    bool Type(std::string_view key, KeyModifiers held);
    void PlaceTouchKeys();
    // Fits the windows to the viewport, redrawn only when the fit changed.
    void Refit();
    // Centred on the screen, never above or left of it.
    void Centre(Window window);
    // The screen the flow places windows on, in design pixels.
    PixelSize Screen() const;
    // The window that has the keyboard: the race window while it stands, else the results.
    std::optional<Window> Active() const;

    // Each car's place and visibility as last sent, in pixels: a car that has not moved since
    // costs the tick no call into the page.
    struct Drawn {
        int left, top;
        bool visible;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    std::array<std::optional<Drawn>, 4> drawn_{};

    struct Frame {
        bool made = false;
        bool shown = false;
        bool placed = false; // moved by the flow since it was made
        int left = 0;        // the frame's outer corner as last placed
        int top = 0;
    };
    std::array<Frame, 2> frames_{};

    Page& page_;
    Program* program_ = nullptr;
    PaceSchedule pace_;
    bool timerRunning_ = false;
    int timerGeneration_ = 0; // a wake armed before a stop finds a newer generation and is dropped
    std::deque<std::function<void()>> posted_;
    // Where the program put the keyboard focus last, while that window stands.
    struct Focus {
        Window window;
        std::string_view control; // a name from the design, or empty for the client area
    };
    std::optional<Focus> focus_;
    Fit fit_;
    bool fitted_ = false;
    bool coarse_ = false;
    bool touchKeysMade_ = false;
    std::string_view heldKey_; // the on-screen key held down, repeating; empty for none
    int repeatGeneration_ = 0;
    bool firstFrameAsked_ = false;
    bool unlocked_ = false;
    bool errorOpen_ = false;
    std::optional<int> endStatus_; // the flow has ended the program with it
    bool endedShown_ = false;
};

} // namespace ui::web
