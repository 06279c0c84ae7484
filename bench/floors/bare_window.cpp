// A floor for the benchmarks: a bare window of the race window's size on the same timer.
#include "ui/qt/pacedtimer.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

// Paints one moving block a tick, about what the race repaints.
class BareWindow : public QWidget {
public:
    BareWindow() {
        setFixedSize(242, 217);
        setWindowTitle(QStringLiteral("bare window"));
        connect(&timer_, &ui::PacedTimer::Timeout, this, [this] {
            y_ = (y_ + 3) % height();
            update();
        });
        timer_.Start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 255, 255));
        painter.fillRect(QRect(136, y_, 24, 34), Qt::blue);
    }

private:
    ui::PacedTimer timer_;
    int y_ = 0;
};

} // namespace

// Usage: bare-window [seconds]; without a time it runs until closed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    if (argc > 1) {
        QTimer::singleShot(static_cast<int>(std::atof(argv[1]) * 1000), &app,
                           &QCoreApplication::quit);
    }
    return QApplication::exec();
}
