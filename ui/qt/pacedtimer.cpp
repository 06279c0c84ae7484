// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#include "pacedtimer.h"

namespace ui {

PacedTimer::PacedTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PacedTimer::Fire);
}

void PacedTimer::Start() {
    running_ = true;
    schedule_.Start(Clock::now());
    Arm();
}

void PacedTimer::Stop() {
    running_ = false;
    timer_.stop();
}

void PacedTimer::Arm() {
    using namespace std::chrono;
    // The toolkit's timers count whole milliseconds: wake at or after the deadline, never before.
    const auto wait = ceil<milliseconds>(schedule_.Due() - Clock::now());
    timer_.start(std::max<milliseconds::rep>(wait.count(), 0));
}

void PacedTimer::Fire() {
    if (schedule_.Wake(Clock::now())) {
        emit Timeout();
    }
    if (running_) {
        Arm();
    }
}

} // namespace ui
