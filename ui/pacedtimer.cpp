// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#include "pacedtimer.h"

namespace ui {

namespace {
// After a stall this long (the machine suspended, a debugger), start afresh rather than burst.
constexpr int MaxBehindPeriods = 4;
} // namespace

PacedTimer::PacedTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PacedTimer::Fire);
}

void PacedTimer::Start() {
    running_ = true;
    firstDue_ = true;
    due_ = Clock::now() + Period;
    Schedule();
}

void PacedTimer::Stop() {
    running_ = false;
    timer_.stop();
}

void PacedTimer::Schedule() {
    using namespace std::chrono;
    const auto wait = ceil<milliseconds>(due_ - Clock::now());
    timer_.start(std::max<milliseconds::rep>(wait.count(), 0));
}

void PacedTimer::Fire() {
    const auto now = Clock::now();
    if (now < due_) { // the toolkit's timers count whole milliseconds; wait out the rest
        Schedule();
        return;
    }
    // The pace counts from the first tick: a window still showing itself when the first one
    // was due must not make the race open with a burst of catch-up ticks.
    const bool restart = firstDue_ || now - due_ > MaxBehindPeriods * Period;
    firstDue_ = false;
    due_ = (restart ? now : due_) + Period;
    emit Timeout();
    if (running_) {
        Schedule();
    }
}

} // namespace ui
