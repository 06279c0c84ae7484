// Timer1 on Windows: the race's pace schedule on a waitable timer, serviced by the message loop.
#pragma once

#include "ui/paceschedule.h"

#include <functional>
#include <windows.h>

namespace ui::win32 {

// SetTimer's rate follows the system timer's resolution, which other programs change; a
// high-resolution waitable timer wakes when the schedule says, whoever else is running.
class WaitableTimer {
public:
    explicit WaitableTimer(std::function<void()> tick);
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }

    // The handle the message loop waits on beside its messages; null while stopped.
    HANDLE Handle() const { return running_ ? handle_ : nullptr; }
    // Called by the loop when the handle is signalled, and now and then from a modal loop (a
    // window being dragged) where the handle is not watched: ticks if one is due.
    void Service();

private:
    void Arm();

    std::function<void()> tick_;
    HANDLE handle_;
    PaceSchedule schedule_;
    bool running_ = false;
};

} // namespace ui::win32
