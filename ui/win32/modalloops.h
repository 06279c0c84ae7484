// Timer1 inside the desktop's modal loops, which do not watch the waitable timer.
#pragma once

#include "ui/win32/waitabletimer.h"

#include <windows.h>

namespace ui::win32 {

// The desktop's modal loops (menu mode from Alt or F10, the window menu, moving) run their own
// message loop: while one runs, a window timer services Timer1 on the same schedule. Scopes nest;
// the last to end drops back to the waitable timer.
class ModalLoops {
public:
    // The window timer's WM_TIMER comes to `timerWindow` with this id: its procedure calls
    // Service() on the waitable timer.
    static constexpr UINT_PTR TimerId = 1;

    ModalLoops(WaitableTimer& timer, HWND timerWindow) : timer_(timer), window_(timerWindow) {}

    void Begins();
    void Ends();
    // Timer1 started or stopped.
    void Follow();

private:
    WaitableTimer& timer_;
    HWND window_;
    int depth_ = 0;
    bool running_ = false;
};

} // namespace ui::win32
