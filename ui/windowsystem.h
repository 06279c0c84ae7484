// The seam between the program's flow and a front end: what the flow asks of a window system.
#pragma once

#include "race/racestate.h"

#include <functional>
#include <optional>
#include <string_view>

namespace ui {

enum class Window { Form1, Form2 };
// The labels whose text the flow writes: the race window's read-outs, the results window's
// score and rating.
enum class Label { Label1, Label3 };
enum class Image { Image1, Image2, Image3, Image4 };

struct TwipsSize {
    float Width = 0;
    float Height = 0;
};

// Implemented once per front end (Qt in ui/qt, Win32 in ui/win32, the browser page in ui/web)
// and by a recording stand-in in the tests. Every call comes on the event thread; a front end
// only draws what it is told and passes events on, and it never calls back into the flow from
// inside one of these calls, but for the close that a Destroy may cause (which the flow
// ignores).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Builds the window and its controls from their design, hidden; runs no handler.
    virtual void Make(Window window) = 0;
    // Shows a made window without blocking (not modal).
    virtual void Show(Window window) = 0;
    // Puts the window's outer corner, frame and title bar included, at a place in twips from
    // the screen's top-left corner; its size stays.
    virtual void Move(Window window, float left, float top) = 0;
    // Takes the window down with its controls.
    virtual void Destroy(Window window) = 0;

    virtual void SetText(Window window, Label label, std::string_view utf8) = 0;
    // Draws one of the race window's cars where its record says, shown or hidden.
    virtual void SetSprite(Image image, const race::Sprite& record) = 0;

    // The race window's timer, at the pace of PaceSchedule; no tick comes after a stop.
    virtual void StartTimer1() = 0;
    virtual void StopTimer1() = 0;

    virtual TwipsSize ScreenSize() const = 0;
    // The window's outer size, frame and title bar included; nullopt while the window system
    // has not told it yet.
    virtual std::optional<TwipsSize> OuterSize(Window window) const = 0;

    // Runs the task from the event loop, after the event being handled now.
    virtual void Post(std::function<void()> task) = 0;
    // A modal message box captioned with the program's title; returns once it is dismissed.
    virtual void ShowError(std::string_view utf8) = 0;
    // Leaves the event loop with that exit status; nothing more is handled.
    virtual void EndProgram(int status) = 0;
};

} // namespace ui
