// VORKレース: the entry hands control to the toolkit, which runs the race window's events.
#include "program.h"
#include "systemcommands.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The program decides for itself when no window is left; see Program::WindowUnloaded.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::Program program(music::MakeSystemCommandLayer());
    if (program.HasEnded()) { // a run-time error in the race window's load
        return program.ExitStatus();
    }
    return QApplication::exec();
}
