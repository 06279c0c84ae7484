// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#include "ui/qt/pacedtimer.h"

#include <QSocketNotifier>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ui {

PacedTimer::PacedTimer(QObject* parent) : QObject(parent) {
    // A timer descriptor wakes the event loop at the deadline itself, to the microsecond; the
    // toolkit's own timers count whole milliseconds, and would add up to one to every wait.
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(fd_, &expirations, sizeof expirations) == sizeof expirations) {
                Fire();
            }
        });
    }
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PacedTimer::Fire);
}

PacedTimer::~PacedTimer() {
    if (fd_ >= 0) {
        delete notifier_; // before the descriptor it watches
        ::close(fd_);
    }
}

void PacedTimer::Start() {
    running_ = true;
    schedule_.Start(Clock::now());
    Arm();
}

void PacedTimer::Stop() {
    running_ = false;
    timer_.stop();
    if (fd_ >= 0) {
        const itimerspec disarmed{};
        timerfd_settime(fd_, 0, &disarmed, nullptr);
    }
}

void PacedTimer::Arm() {
    using namespace std::chrono;
    // The steady clock is CLOCK_MONOTONIC: its deadlines are the descriptor's.
    const nanoseconds due = schedule_.Due().time_since_epoch();
    itimerspec deadline{};
    deadline.it_value.tv_sec = static_cast<time_t>(duration_cast<seconds>(due).count());
    deadline.it_value.tv_nsec = static_cast<long>((due % seconds(1)).count());
    if (fd_ >= 0 && timerfd_settime(fd_, TFD_TIMER_ABSTIME, &deadline, nullptr) == 0) {
        return;
    }
    // Without a descriptor: wake at or after the deadline, never before.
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
