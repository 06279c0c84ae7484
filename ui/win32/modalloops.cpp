// Timer1 inside the desktop's modal loops, which do not watch the waitable timer.
#include "ui/win32/modalloops.h"

#include "ui/win32/probe.h"

namespace ui::win32 {

void ModalLoops::Begins() {
    ++depth_;
    Follow();
}

void ModalLoops::Ends() {
    if (depth_ > 0) {
        --depth_;
    }
    Follow();
}

void ModalLoops::Follow() {
    const bool wanted = depth_ > 0 && timer_.IsRunning();
    if (wanted == running_) {
        return;
    }
    running_ = wanted;
    probe::ModalTimer(wanted);
    // USER's timers are coarse (10 ms at best, the system tick by default), but they fire inside
    // every modal loop; the schedule decides which of their wake-ups tick.
    if (wanted) {
        SetTimer(window_, TimerId, USER_TIMER_MINIMUM, nullptr);
    } else {
        KillTimer(window_, TimerId);
    }
    // A tick due now comes now, and the waitable timer is armed for the next one.
    timer_.Service();
}

} // namespace ui::win32
