// The program's flow, the same for every front end: start, the hand-over, every way to end.
#include "ui/program.h"

#include "race/runtimeerror.h"

#include <new>

namespace ui {

Program::Program(WindowSystem& windows, music::CommandLayer& commands)
    : windows_(windows), music_(commands), form1_(windows, *this, state_, music_),
      form2_(windows, *this, state_, music_) {}

void Program::Start() {
    Guard([this] { Show(Window::Form1); });
}

void Program::Form1_Form_KeyPress(std::int16_t KeyAscii) {
    Guard(Window::Form1, [&] { form1_.Form_KeyPress(KeyAscii); });
}

void Program::Form1_Timer1_Timer() {
    Guard(Window::Form1, [this] { form1_.Timer1_Timer(); });
}

void Program::Form1_Close() {
    Guard(Window::Form1, [this] { Unload(Window::Form1); });
}

void Program::Form1_FirstFrame() {
    // The race's last tick shows the results window; making it then would cost that tick a few
    // milliseconds, so it is made once the race is on screen, between two ticks.
    Guard(Window::Form1, [this] {
        if (!resultsWindowAsked_) {
            resultsWindowAsked_ = true;
            windows_.Post([this] { MakeResultsWindowAhead(); });
        }
    });
}

void Program::Form1_OuterSizeChanged() {
    Guard(Window::Form1, [this] { form1_.Centre(); });
}

void Program::Form2_Command2_Click() {
    Guard(Window::Form2, [this] { form2_.Command2_Click(); });
}

void Program::Form2_Close() {
    Guard(Window::Form2, [this] { Unload(Window::Form2); });
}

void Program::MakeResultsWindowAhead() {
    Guard(Window::Form1, [this] {
        WindowStatus& results = StatusOf(Window::Form2);
        if (!results.made) {
            windows_.Make(Window::Form2);
            results.made = true;
        }
    });
}

void Program::Load(Window window) {
    WindowStatus& status = StatusOf(window);
    if (!status.made) {
        windows_.Make(window);
        status.made = true;
        if (window == Window::Form1) {
            form1_.DrawSprites(); // the cars take their start places with the window
        }
    }
    status.loaded = true;
    if (window == Window::Form1) {
        form1_.Form_Load();
    } else {
        form2_.Form_Load();
    }
}

void Program::Show(Window window) {
    if (!StatusOf(window).loaded) {
        Load(window);
    }
    windows_.Show(window);
}

void Program::Unload(Window window) {
    std::int16_t Cancel = 0; // neither window ever refuses to close
    if (window == Window::Form1) {
        form1_.Form_Unload(Cancel);
        windows_.StopTimer1();
    } else {
        form2_.Form_Unload(Cancel);
    }
    // Marked first, so that the close a window system may report while taking the window down
    // finds it unloaded and is dropped.
    StatusOf(window) = {};
    windows_.Destroy(window);
    // Not here, inside the handler that unloaded it: the race's last tick shows the results
    // window right after unloading the race window.
    windows_.Post([this] { Guard([this] { EndIfNoWindowIsLoaded(); }); });
}

void Program::EndIfNoWindowIsLoaded() {
    if (!IsLoaded(Window::Form1) && !IsLoaded(Window::Form2)) {
        EndProgram(0);
    }
}

void Program::EndProgram(int status) {
    if (ended_) {
        return;
    }
    ended_ = true;
    exitStatus_ = status;
    if (IsLoaded(Window::Form1)) {
        windows_.StopTimer1();
    }
    windows_.EndProgram(status);
}

void Program::Fail(const std::exception* error) noexcept {
    // Ended before the report, so that nothing the box's own event loop delivers runs a
    // handler; and the race's clock stopped, so that nothing of the race goes on behind it.
    const bool racing = IsLoaded(Window::Form1);
    ended_ = true;
    exitStatus_ = 1;
    try {
        if (racing) {
            windows_.StopTimer1();
        }
        windows_.ShowError(ErrorMessage(error));
    } catch (...) {
        // The program is ending either way.
    }
    try {
        windows_.EndProgram(1);
    } catch (...) {
        // Nothing runs any more: every entry finds the program ended.
    }
}

std::string Program::ErrorMessage(const std::exception* error) {
    std::string what;
    if (dynamic_cast<const race::OverflowError*>(error)) {
        what = "オーバーフローしました。";
    } else if (dynamic_cast<const std::bad_alloc*>(error)) {
        what = "メモリが不足しています。";
    } else if (error) {
        what = std::string("予期しないエラーです（") + error->what() + "）。";
    } else {
        what = "予期しないエラーです。";
    }
    return "実行時エラー: " + what + "\nVORKレースを終了します。";
}

} // namespace ui
