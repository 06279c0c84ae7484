// The race window in Win32 and GDI: the road, the cars and the read-outs, drawn as the flow says.
#pragma once

#include "ui/win32/designedwindow.h"

#include <string>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class Win32Windows;

class RaceWindow {
public:
    RaceWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program,
               Win32Windows& windows);

    HWND Handle() const { return look_.Handle(); }
    UINT Dpi() const { return look_.Dpi(); }

    void SetSprite(Image image, const race::Sprite& record) { look_.SetSprite(image, record); }
    void SetText(Label label, std::wstring text) { look_.SetText(label, std::move(text)); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    Program& program_;
    Win32Windows& windows_;
    DesignedWindow look_;
    bool painted_ = false;
};

} // namespace ui::win32
