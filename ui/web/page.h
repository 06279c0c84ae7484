// What the page's script does when told: drawing primitives and page chrome, no decision.
#pragma once

#include <string_view>

namespace ui::web {

// page.js and music.js, seen from C++ (jspage.cpp), or a recording stand-in in the tests. A
// window is the flow's Window as a number; places and sizes are in CSS pixels; a control is named
// as in the design. Nothing here calls back into the program.
class Page {
public:
    virtual ~Page() = default;

    // The window's frame and controls from the design, hidden.
    virtual void Make(int window) = 0;
    virtual void Show(int window) = 0;
    // The frame's outer corner, from the viewport's corner, in design pixels.
    virtual void Move(int window, int left, int top) = 0;
    virtual void Destroy(int window) = 0;
    virtual void SetText(int window, std::string_view control, std::string_view utf8) = 0;
    virtual void SetPicture(std::string_view control, int left, int top, bool visible) = 0;
    // The on-screen key labelled `key`, made at its first call, in the window's coordinates'
    // space (the viewport's, in design pixels); its presses and releases call vork_touch_key.
    virtual void PlaceTouchKey(std::string_view key, int left, int top, int width, int height,
                               bool visible) = 0;
    // The keyboard focus to that control of the window, or to its client area when none.
    virtual void Focus(int window, std::string_view control) = 0;

    // The viewport in CSS pixels, and the device pixels a CSS pixel takes.
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual double DevicePixelRatio() const = 0;
    // Every window and on-screen key drawn at that many CSS pixels per design pixel (the
    // viewport's corner fixed), the pictures at that many device pixels per picture pixel.
    virtual void Fit(double cssPerPixel, double devicePerPixel) = 0;
    // The frame's outer size in design pixels; 0 while the window is not made.
    virtual int OuterWidth(int window) const = 0;
    virtual int OuterHeight(int window) const = 0;

    // vork_run_posted from the browser's next turn.
    virtual void Post() = 0;
    // vork_timer(generation) once that many whole milliseconds have passed.
    virtual void ArmTimer(int milliseconds, int generation) = 0;
    // vork_repeat(generation) once that many whole milliseconds have passed.
    virtual void ArmRepeat(int milliseconds, int generation) = 0;
    // vork_first_frame once the next frame is on screen.
    virtual void WatchFirstFrame() = 0;

    // The modal box captioned with the title, its OK and close box calling vork_error_dismissed.
    virtual void ShowError(std::string_view utf8) = 0;
    virtual void HideError() = 0;
    // The page's own state once the program has ended: its words and the offer of a new run.
    virtual void ShowEnded(int status) = 0;
    virtual void Reload() = 0;

    // The synth: loaded behind the race (its piece begun again at its end when `loop`), allowed
    // to sound, given a command's work, silenced for good.
    virtual void PrepareMusic(bool loop) = 0;
    virtual void UnlockMusic() = 0;
    virtual void MusicWork(int command, double open) = 0;
    virtual void ShutDownMusic() = 0;
};

} // namespace ui::web
