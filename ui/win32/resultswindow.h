// The results window in Win32 and GDI: the score, its rating and the quit button.
#pragma once

#include <string>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class ResultsWindow {
public:
    ResultsWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program);
    ~ResultsWindow();
    ResultsWindow(const ResultsWindow&) = delete;
    ResultsWindow& operator=(const ResultsWindow&) = delete;

    HWND Handle() const { return window_; }
    void SetText(bool label1, std::wstring text);
    void Show();
    // Enter on the focused quit button presses it, as on a focused push button of a dialog.
    bool PressesButton(const MSG& message) const;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc);
    void Layout();
    void MakeFonts();
    void FreeFonts();

    Program& program_;
    HWND window_ = nullptr;
    HWND command2_ = nullptr;
    UINT dpi_ = 96;
    std::wstring label1_;
    std::wstring label3_;
    HFONT label2Font_ = nullptr;
    HFONT label1Font_ = nullptr;
    HFONT label3Font_ = nullptr;
    HFONT buttonFont_ = nullptr;
};

} // namespace ui::win32
