// Writes the Qt front end's first frame of the race window's client area to a PNG: the picture
// the browser page is compared with.
#include "ui/qt/tests/qtprogram.h"

#include <QApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    std::vector<std::string> log;
    ui::testing::QtProgram run(log);
    ui::Form1Widget* form = run.RaceWindow();
    form->Timer1.Stop(); // the frame before the first tick
    form->show();
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage frame = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return frame.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
