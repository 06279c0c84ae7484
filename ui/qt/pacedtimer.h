// Timer1's stand-in: ticks at a steady 64 a second, on deadlines that never drift.
#pragma once

#include "paceschedule.h"

#include <QObject>
#include <QTimer>

namespace ui {

// The race was tuned on a desktop whose timer answered a 1 ms request 64 times a second; the
// race keeps that pace (see PaceSchedule).
class PacedTimer : public QObject {
    Q_OBJECT
public:
    using Clock = PaceSchedule::Clock;

    explicit PacedTimer(QObject* parent = nullptr);

    void Start();
    void Stop();
    bool IsRunning() const { return running_; }

signals:
    void Timeout();

private:
    void Arm();
    void Fire();

    QTimer timer_;
    PaceSchedule schedule_;
    bool running_ = false;
};

} // namespace ui
