// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#pragma once

#include "ui/paceschedule.h"

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace ui {

// The race was tuned on a desktop whose timer answered a 1 ms request 64 times a second; the
// race keeps that pace (see PaceSchedule).
class PacedTimer : public QObject {
    Q_OBJECT
public:
    using Clock = PaceSchedule::Clock;

    explicit PacedTimer(QObject* parent = nullptr);
    ~PacedTimer() override;
    PacedTimer(const PacedTimer&) = delete;
    PacedTimer& operator=(const PacedTimer&) = delete;

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }

signals:
    void Timeout();

private:
    void Arm();
    void Fire();

    int fd_ = -1; // the timer descriptor, or -1 where none could be made
    QSocketNotifier* notifier_ = nullptr;
    QTimer timer_; // its stand-in without one
    PaceSchedule schedule_;
    bool running_ = false;
};

} // namespace ui
