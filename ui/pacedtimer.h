// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ui {

// The race was tuned on a desktop whose timer answered a 1 ms request 64 times a second; the
// race keeps that pace. Each tick is due at start + n * period on a steady clock, so a late
// wake-up shortens the next wait instead of pushing every later tick back.
class PacedTimer : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds Period{15'625'000};

    explicit PacedTimer(QObject* parent = nullptr);

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }

signals:
    void Timeout();

private:
    void Schedule();
    void Fire();

    QTimer timer_;
    Clock::time_point due_;
    bool running_ = false;
    bool firstDue_ = false;
};

} // namespace ui
