// The game's start on Qt: the entry hands control to the toolkit, which runs the windows' events.
#include "ui/qt/game.h"

#include "music/quietlibs.h"
#include "music/systemcommands.h"
#include "ui/program.h"
#include "ui/qt/desktop.h"
#include "ui/qt/qtwindows.h"

#include <QApplication>

namespace ui {

int RunGame(int argc, char** argv, const std::function<void(Program&)>& started) {
    desktop::PreferX11Placement(argc, argv);
    music::SilenceAudioLibraries(); // before the toolkit starts threads of its own
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vork-race"));
    QApplication::setApplicationVersion(QStringLiteral("1.00"));
    QApplication::setDesktopFileName(QStringLiteral("net.vork.VorkRace"));
    const auto commands = music::MakeSystemCommandLayer();
    QtWindows windows;
    QApplication::setWindowIcon(windows.Icon());
    Program program(windows, *commands);
    windows.Attach(program);
    program.Start();
    if (program.HasEnded()) { // a run-time error in the race window's load
        return program.ExitStatus();
    }
    if (started) {
        started(program);
    }
    return QApplication::exec();
}

} // namespace ui
