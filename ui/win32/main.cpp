// VORKレース on Windows: the entry hands control to the message loop, which runs the windows'
// events.
#include "music/systemcommands.h"
#include "ui/program.h"
#include "ui/win32/probe.h"
#include "ui/win32/win32windows.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The manifest asks for it too; a copy of the program without its manifest still draws crisp.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const auto commands = music::MakeSystemCommandLayer();
    ui::win32::Win32Windows windows(instance);
    ui::Program program(windows, *commands);
    ui::win32::probe::SetUp(program.State(), program.Sprites());
    windows.Attach(program);
    program.Start();
    if (program.HasEnded()) { // a run-time error in the race window's load
        return program.ExitStatus();
    }
    return windows.Run();
}
