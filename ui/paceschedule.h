// The deadlines of the race's timer: 64 a second on a steady clock, without drift or bursts.
#pragma once

#include "race/tickperiod.h"

#include <chrono>

namespace ui {

// Each tick is due at start + n * period, so a late wake-up shortens the next wait instead of
// pushing every later tick back. The first tick and a tick after a long stall start the count
// afresh, so that neither a window still showing itself nor a suspended machine makes the race
// go on with a burst of catch-up ticks.
class PaceSchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds Period = race::TickPeriod;
    static constexpr int MaxBehindPeriods = 4;

    void Start(Clock::time_point now) {
        due_ = now + Period;
        first_ = true;
    }

    Clock::time_point Due() const { return due_; }

    // Whether a tick is due at `now`; if so the next deadline is set.
    bool Wake(Clock::time_point now) {
        if (now < due_) {
            return false;
        }
        const bool restart = first_ || now - due_ > MaxBehindPeriods * Period;
        first_ = false;
        due_ = (restart ? now : due_) + Period;
        return true;
    }

private:
    Clock::time_point due_{};
    bool first_ = true;
};

} // namespace ui
