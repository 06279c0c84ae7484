// The real program on the Qt front end with a recording command layer, as the window tests drive
// it.
#pragma once

#include "ui/program.h"
#include "ui/qt/form1widget.h"
#include "ui/qt/form2widget.h"
#include "ui/qt/qtwindows.h"
#include "ui/tests/recordingcommands.h"

#include <string>
#include <vector>

namespace ui::testing {

// Started as main starts it: the race window made, loaded and shown, its timer running.
struct QtProgram {
    explicit QtProgram(std::vector<std::string>& log) : commands(log), program(windows, commands) {
        windows.Attach(program);
        program.Start();
    }

    Form1Widget* RaceWindow() const { return windows.RaceWindow(); }
    Form2Widget* ResultsWindow() const { return windows.ResultsWindow(); }

    RecordingCommands commands;
    QtWindows windows;
    Program program;
};

} // namespace ui::testing
