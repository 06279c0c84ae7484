// The game's start on Qt: the entry hands control to the toolkit, which runs the windows' events.
#include "ui/qt/game.h"

#include "music/quietlibs.h"
#include "music/systemcommands.h"
#include "ui/program.h"
#include "ui/qt/desktop.h"
#include "ui/qt/qtwindows.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

namespace {

// Without a display Qt prints four lines of its own and aborts (a core, status 134). Its
// messages are held while it starts: if the start fails, one line of ours takes their place and
// the program ends with status 1; if it succeeds they are printed as Qt would have.
class ToolkitStart {
public:
    ToolkitStart() { previous_ = qInstallMessageHandler(Hold); }
    ~ToolkitStart() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex_);
        for (const std::string& line : held_) {
            std::fputs(line.c_str(), stderr);
        }
        held_.clear();
    }
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

private:
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtFatalMsg) { // no platform plugin could start: no display to show on
            std::fputs("vork-race: no display to open the race window on (DISPLAY and "
                       "WAYLAND_DISPLAY unset or unreachable)\n",
                       stderr);
            std::_Exit(1);
        }
        std::lock_guard lock(mutex_);
        held_.push_back(qFormatLogMessage(type, context, message).toStdString() + "\n");
    }

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::vector<std::string> held_;
};

} // namespace

int RunGame(int argc, char** argv, const std::function<void(Program&)>& started) {
    desktop::PreferX11Placement(argc, argv);
    music::SilenceAudioLibraries(); // before the toolkit starts threads of its own
    std::optional<QApplication> toolkit;
    {
        ToolkitStart start;
        toolkit.emplace(argc, argv);
    }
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
