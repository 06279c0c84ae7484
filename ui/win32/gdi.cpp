// GDI pieces both Win32 windows draw with: twips at the window's DPI, the faces, the label boxes.
#include "gdi.h"

#include <cmath>
#include <stdexcept>

namespace ui::win32 {

namespace {

// Converts the layout's twips to pixels at a given DPI and builds fonts, label drawing and
// fixed-size window frames on that. The DPI comes from the caller each time, so no window's scale
// is remembered here. Fonts are handed out as GDI handles that the caller has to release. A window
// class must be registered before MakeFixedWindow can create a window of it; FitClientArea then
// sets the outer size, and MoveToNewDpi calls it again after a DPI change.
int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration, since one match is enough.
    return 0;
}

bool FaceInstalled(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
    // stays terminated.
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

} // namespace

int Px(double twips, UINT dpi) {
    // An inch is 1440 twips, so 100 twips give 7 pixels at 96 DPI (6.67 rounded) and 10 at 144.
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

RECT TwipsRect(double left, double top, double width, double height, UINT dpi) {
    const int x = Px(left, dpi);
    const int y = Px(top, dpi);
    // The size is rounded apart from the position, so a moving box keeps its pixel size. At 96 DPI
    // a left and a width of 100 twips give 7 + 7 = 14, where rounding the sum of 200 would give
    // 13.
    return {x, y, x + Px(width, dpi), y + Px(height, dpi)};
}

std::wstring Wide(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    // The first call only counts the UTF-16 units. The length is passed explicitly, so no
    // terminator is counted, and empty input gives an empty string.
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

HFONT JapaneseFont(double points, int weight, UINT dpi) {
    // Looked up once per process, so a font rebuilt after a DPI change does not enumerate the
    // faces again.
    static const bool msPGothic = FaceInstalled(L"ＭＳ Ｐゴシック");
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading, which is what a
    // point size means: 14.25 points at 96 DPI give -19.
    font.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    font.lfWeight = weight;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    wcsncpy(font.lfFaceName, msPGothic ? L"ＭＳ Ｐゴシック" : L"Yu Gothic UI", LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

HFONT DefaultFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        // The fallback is a stock object and does not scale with the DPI. Callers may still pass
        // it to DeleteObject, which does no harm to stock objects.
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void DrawLabel(HDC dc, const RECT& box, std::wstring_view text, HFONT font, const LabelStyle& style,
               UINT dpi) {
    RECT inside = box;
    if (style.border) {
        RECT edge = box;
        // BF_ADJUST shrinks the rectangle to what lies within the edge, so the background fill
        // below does not paint over it.
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        inside = edge;
    }
    HBRUSH background = CreateSolidBrush(style.background);
    FillRect(dc, &inside, background);
    DeleteObject(background);
    // Restoring this state at the end undoes the clipping, colours and font selection together, so
    // the next label is not clipped to this box and the caller can delete the font.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
    SelectObject(dc, font);
    SetTextColor(dc, style.text);
    SetBkMode(dc, TRANSPARENT);
    RECT textBox = inside;
    const int margin = style.border ? Px(15, dpi) : 0; // a pixel clear of the edge
    textBox.left += margin;
    textBox.right -= margin;
    // Vertical centring works only together with DT_SINGLELINE; DT_NOPREFIX draws an ampersand as
    // it is.
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                        (style.align == Align::Right ? DT_RIGHT : DT_LEFT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &textBox, format);
    RestoreDC(dc, saved);
}

SIZE FitText(HDC dc, std::wstring_view text, HFONT font) {
    // The extent is measured with whichever font is selected, so it must be the one the label is
    // later drawn with.
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size;
}

} // namespace ui::win32

namespace ui::win32 {

namespace {

// Shared by window creation and the frame calculation; if the two differed, the client area would
// come out the wrong size.
constexpr DWORD FixedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

} // namespace

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                       HICON smallIcon) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class name can be registered only once per module, so later calls leave the first
    // procedure and icons in place.
    if (GetClassInfoExW(instance, name, &existing)) {
        return;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void FitClientArea(HWND window, double clientWidth, double clientHeight, UINT dpi) {
    RECT outer{0, 0, Px(clientWidth, dpi), Px(clientHeight, dpi)};
    AdjustWindowRectExForDpi(&outer, FixedStyle, FALSE, 0, dpi);
    // The adjusted rectangle starts at negative coordinates, so the size is taken from the
    // differences. SWP_NOMOVE makes the zero position count for nothing.
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveToNewDpi(HWND window, LPARAM suggestedRect, double clientWidth, double clientHeight,
                  UINT dpi) {
    const RECT* suggested = reinterpret_cast<const RECT*>(suggestedRect);
    SetWindowPos(window, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The suggested rectangle sets the position; the size is then worked out anew from the twips,
    // so rounding does not build up over repeated moves between monitors.
    FitClientArea(window, clientWidth, clientHeight, dpi);
}

HWND MakeFixedWindow(HINSTANCE instance, const wchar_t* className, double clientWidth,
                     double clientHeight, void* owner) {
    // The size at 96 DPI is provisional, because the window's DPI can be asked for only once it
    // exists. The owner pointer travels in the creation parameters, where Owner picks it up on
    // WM_NCCREATE.
    HWND window = CreateWindowExW(0, className, L"VORKレース", FixedStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, Px(clientWidth, 96), Px(clientHeight, 96), nullptr,
                                  nullptr, instance, owner);
    if (!window) {
        throw std::runtime_error("CreateWindowExW failed");
    }
    FitClientArea(window, clientWidth, clientHeight, GetDpiForWindow(window));
    return window;
}

} // namespace ui::win32
