// GDI pieces both Win32 windows draw with: twips at the window's DPI, the faces, the label boxes.
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32 {

// Twips to this monitor's pixels: 15 twips a pixel at 96 dots per inch, positions rounded to the
// nearest pixel.
int Px(double twips, UINT dpi);
RECT TwipsRect(double left, double top, double width, double height, UINT dpi);

std::wstring Wide(std::string_view utf8);

// "ＭＳ Ｐゴシック" with the Japanese character set, or Yu Gothic UI (on every Windows from 10 on)
// where it is not installed; points and weight as the design gives them.
HFONT JapaneseFont(double points, int weight, UINT dpi);
// The desktop's own message font, as labels and buttons take it by default.
HFONT DefaultFont(UINT dpi);

enum class Align { Left, Right };

struct LabelStyle {
    COLORREF text;
    COLORREF background;
    bool border; // a thin sunken edge, as a fixed single border is drawn
    Align align;
};

// A label's box: background, edge and text, clipped to the box, which never grows.
void DrawLabel(HDC dc, const RECT& box, std::wstring_view text, HFONT font, const LabelStyle& style,
               UINT dpi);
// The size a label of the default look takes to fit its text.
SIZE FitText(HDC dc, std::wstring_view text, HFONT font);

inline constexpr COLORREF Black = RGB(0, 0, 0);
inline constexpr COLORREF Yellow = RGB(255, 255, 0);
inline constexpr LabelStyle Readout{Yellow, Black, true, Align::Right};

} // namespace ui::win32

namespace ui::win32 {

// Registers a window class once a process, with the program's icon.
void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                       HICON smallIcon);
// A top-level window of fixed size, captioned "VORKレース": a single border, the window menu and
// a close box, no minimise or maximise box; its client area given in twips.
HWND MakeFixedWindow(HINSTANCE instance, const wchar_t* className, double clientWidth,
                     double clientHeight, void* owner);
// Keeps the client area at its size in twips when the window moves to a monitor of another DPI.
void FitClientArea(HWND window, double clientWidth, double clientHeight, UINT dpi);
// WM_DPICHANGED: the window goes where Windows suggests, its client area as large in twips.
void MoveToNewDpi(HWND window, LPARAM suggestedRect, double clientWidth, double clientHeight,
                  UINT dpi);

// The object behind a window made with MakeFixedWindow, from the handle its procedure is given.
template <typename T> T* Owner(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        return object;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace ui::win32
