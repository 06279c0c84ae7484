// The real game, started as the program starts it, whose race ends at a chosen moment: for
// timing the hand-over from the race window to the results window from outside (bench/xwatch).
#include "program.h"
#include "qtwindows.h"
#include "quietlibs.h"
#include "systemcommands.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>

// Usage: handover-bench <milliseconds>. That long after the start the damage is set to 100 and
// the first rival put on the player's car, so that the next tick ends the race.
int main(int argc, char** argv) {
    const int after = argc > 1 ? std::atoi(argv[1]) : 1500;
    music::SilenceAudioLibraries();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vork-race"));
    const auto commands = music::MakeSystemCommandLayer();
    ui::QtWindows windows;
    QApplication::setWindowIcon(windows.Icon());
    ui::Program program(windows, *commands);
    windows.Attach(program);
    program.Start();
    QTimer::singleShot(after, Qt::PreciseTimer, &app, [&] {
        program.State().Damage = 100;
        race::Sprite& rival = program.Sprites().Image2;
        rival.Left = program.Sprites().Image1.Left;
        rival.Top = 2300;
    });
    return QApplication::exec();
}
