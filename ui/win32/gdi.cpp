// GDI pieces both Win32 windows draw with: the faces, the desktop's colours, the label boxes.
#include "ui/win32/gdi.h"

#include <cmath>
#include <stdexcept>

namespace ui::win32 {

namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* face, BYTE charset) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

} // namespace

RECT ToRect(const PixelRect& box) {
    return {box.left, box.top, box.left + box.width, box.top + box.height};
}

RECT PixelBox(const TwipsRect& box, UINT dpi) {
    return ToRect(ToPixels(box, dpi));
}

std::wstring Wide(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

HFONT JapaneseFont(const design::Face& face, UINT dpi) {
    const std::wstring family = Wide(face.family);
    const auto charset = static_cast<BYTE>(face.charset);
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(face.points * dpi / 72.0));
    font.lfWeight = face.weight;
    font.lfCharSet = charset;
    font.lfQuality = DEFAULT_QUALITY;
    wcsncpy(font.lfFaceName,
            FaceInstalled(family.c_str(), charset) ? family.c_str() : L"Yu Gothic UI",
            LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

HFONT DefaultFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void DrawLabel(HDC dc, const RECT& box, std::wstring_view text, HFONT font, const LabelStyle& style,
               UINT dpi) {
    RECT inside = box;
    if (style.border) {
        RECT edge = box;
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        inside = edge;
    }
    HBRUSH background = CreateSolidBrush(style.background);
    FillRect(dc, &inside, background);
    DeleteObject(background);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
    SelectObject(dc, font);
    SetTextColor(dc, style.text);
    SetBkMode(dc, TRANSPARENT);
    RECT textBox = inside;
    const int margin = style.border ? ToPixels(15, dpi) : 0; // a pixel clear of the edge
    textBox.left += margin;
    textBox.right -= margin;
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                        (style.align == design::Align::Right    ? DT_RIGHT
                         : style.align == design::Align::Centre ? DT_CENTER
                                                                : DT_LEFT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &textBox, format);
    RestoreDC(dc, saved);
}

COLORREF ColourOf(const design::Colour& colour, design::Role byDefault) {
    const design::Role role = colour.role == design::Role::Default ? byDefault : colour.role;
    switch (role) {
    case design::Role::Own:
        return RGB(colour.own.red, colour.own.green, colour.own.blue);
    case design::Role::ControlFace:
        return GetSysColor(COLOR_BTNFACE);
    case design::Role::ControlText:
        return GetSysColor(COLOR_BTNTEXT);
    default:
        return GetSysColor(COLOR_WINDOWTEXT);
    }
}

SIZE FitText(HDC dc, std::wstring_view text, HFONT font) {
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size;
}

} // namespace ui::win32

namespace ui::win32 {

namespace {

constexpr DWORD FixedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

} // namespace

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                       HICON smallIcon) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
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

void FitClientArea(HWND window, const TwipsSize& client, UINT dpi) {
    RECT outer{0, 0, ToPixels(client.Width, dpi), ToPixels(client.Height, dpi)};
    AdjustWindowRectExForDpi(&outer, FixedStyle, FALSE, 0, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveToNewDpi(HWND window, LPARAM suggestedRect, const TwipsSize& client, UINT dpi) {
    const RECT* suggested = reinterpret_cast<const RECT*>(suggestedRect);
    SetWindowPos(window, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FitClientArea(window, client, dpi);
}

HWND MakeFixedWindow(HINSTANCE instance, const wchar_t* className,
                     const design::WindowDesign& design, void* owner) {
    HWND window =
        CreateWindowExW(0, className, Wide(design.caption).c_str(), FixedStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, ToPixels(design.client.Width),
                        ToPixels(design.client.Height), nullptr, nullptr, instance, owner);
    if (!window) {
        throw std::runtime_error("CreateWindowExW failed");
    }
    FitClientArea(window, design.client, GetDpiForWindow(window));
    return window;
}

} // namespace ui::win32
