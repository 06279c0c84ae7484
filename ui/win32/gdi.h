// GDI pieces both Win32 windows draw with: the faces, the desktop's colours, the label boxes.
#pragma once

#include "ui/design.h"
#include "ui/twips.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32 {

RECT ToRect(const PixelRect& box);
// A box of the design at the window's DPI.
RECT PixelBox(const TwipsRect& box, UINT dpi);

std::wstring Wide(std::string_view utf8);

// The face as the design names it with its character set where it is installed and has a glyph
// for every text of the game, else the first stand-in that has (Yu Gothic UI, Meiryo, MS UI
// Gothic, any face with that character set); points and weight as the design gives them.
HFONT JapaneseFont(const design::Face& face, UINT dpi);
// The desktop's own message font, as labels and buttons take it by default, where it shows the
// text; else the Japanese face at its size.
HFONT DefaultFont(UINT dpi, std::wstring_view text);

// A colour of the design; Default takes the desktop's colour of the role given.
COLORREF ColourOf(const design::Colour& colour, design::Role byDefault);

struct LabelStyle {
    COLORREF text;
    COLORREF background;
    bool border; // a thin sunken edge, as a fixed single border is drawn
    design::Align align;
};

// A label's box: background, edge and text, clipped to the box, which never grows.
void DrawLabel(HDC dc, const RECT& box, std::wstring_view text, HFONT font, const LabelStyle& style,
               UINT dpi);
// The size a label of the default look takes to fit its text.
SIZE FitText(HDC dc, std::wstring_view text, HFONT font);

} // namespace ui::win32

namespace ui::win32 {

// Registers a window class once a process, with the program's icon.
void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                       HICON smallIcon);
// A top-level window of fixed size as its design says: a single border, the window menu and a
// close box, no minimise or maximise box; its client area given in twips. `owner` is what its
// procedure is given with WM_NCCREATE.
HWND MakeFixedWindow(HINSTANCE instance, const wchar_t* className,
                     const design::WindowDesign& design, void* owner);
// Keeps the client area at its size in twips when the window moves to a monitor of another DPI.
void FitClientArea(HWND window, const TwipsSize& client, UINT dpi);
// WM_DPICHANGED: the window goes where Windows suggests, its client area as large in twips.
void MoveToNewDpi(HWND window, LPARAM suggestedRect, const TwipsSize& client, UINT dpi);

} // namespace ui::win32
