// Timer1 on Windows: the race's pace schedule on a waitable timer, serviced by the message loop.
#include "ui/win32/waitabletimer.h"

#include <chrono>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace ui::win32 {

WaitableTimer::WaitableTimer(std::function<void()> tick)
    : tick_(std::move(tick)),
      handle_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS)) {
    if (!handle_) { // before Windows 10 1803: a plain one
        handle_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
}

WaitableTimer::~WaitableTimer() {
    if (handle_) {
        CloseHandle(handle_);
    }
}

void WaitableTimer::Start() {
    running_ = true;
    schedule_.Start(PaceSchedule::Clock::now());
    Arm();
}

void WaitableTimer::Stop() {
    running_ = false;
    if (handle_) {
        CancelWaitableTimer(handle_);
    }
}

void WaitableTimer::Arm() {
    using namespace std::chrono;
    // Relative, in 100 ns units, never before the deadline.
    const auto wait = ceil<duration<long long, std::ratio<1, 10'000'000>>>(
        schedule_.Due() - PaceSchedule::Clock::now());
    LARGE_INTEGER due;
    due.QuadPart = -std::max<long long>(wait.count(), 1);
    SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE);
}

void WaitableTimer::Service() {
    if (!running_) {
        return;
    }
    if (schedule_.Wake(PaceSchedule::Clock::now())) {
        tick_(); // may stop the timer: the race's last tick
    }
    if (running_) {
        Arm();
    }
}

} // namespace ui::win32
