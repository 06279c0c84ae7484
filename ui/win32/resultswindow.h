// The results window in Win32 and GDI: the score, its rating and the quit button.
#pragma once

#include "ui/win32/designedwindow.h"

#include <string>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class ResultsWindow final : private MessageHandler {
public:
    ResultsWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program);

    HWND Handle() const { return look_.Handle(); }

    void SetText(Label label, std::wstring text) { look_.SetText(label, std::move(text)); }
    void Show();

    // Enter on the focused quit button presses it, as on a focused push button of a dialog.
    bool PressesButton(const MSG& message) const;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    Program& program_;
    DesignedWindow look_;
    HWND command2_;
    ULONGLONG shownAt_ = 0;
    bool tookBack_ = false;
};

} // namespace ui::win32
