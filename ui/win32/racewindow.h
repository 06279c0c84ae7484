// The race window in Win32 and GDI: the road, the cars and the read-outs, drawn as the flow says.
#pragma once

#include "racestate.h"

#include <array>
#include <string>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class Win32Windows;

// A car picture as the program file carries it: a 24-bit bitmap, drawn unscaled at 96 dots per
// inch and pixel for pixel larger above.
struct Picture {
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
};
Picture LoadPicture(HINSTANCE instance, const wchar_t* name);

class RaceWindow {
public:
    RaceWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program,
               Win32Windows& windows);
    ~RaceWindow();
    RaceWindow(const RaceWindow&) = delete;
    RaceWindow& operator=(const RaceWindow&) = delete;

    HWND Handle() const { return window_; }
    UINT Dpi() const { return dpi_; }

    void SetSprite(int index, const race::Sprite& record);
    void SetText(bool label1, std::wstring text);

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc);
    RECT SpriteRect(const race::Sprite& sprite) const;
    void MakeFonts();
    void FreeFonts();

    Program& program_;
    Win32Windows& windows_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    std::array<race::Sprite, 4> sprites_{};
    std::array<Picture, 4> pictures_{};
    std::wstring label1_ = L"0";
    std::wstring label3_ = L"0";
    HFONT readoutFont_ = nullptr;
    HFONT headingFont_ = nullptr;
    bool painted_ = false;
};

} // namespace ui::win32
