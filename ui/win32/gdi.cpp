// GDI pieces both Win32 windows draw with: the faces, the desktop's colours, the label boxes.
#include "ui/win32/gdi.h"

#include "ui/form2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ui::win32 {

namespace {

// Every character a face of the design must show: the texts of both windows' controls, the
// ratings, and the digits and sign of the read-outs.
std::wstring EveryText() {
    std::string all = "-0123456789";
    for (const design::WindowDesign* window : {&design::Form1, &design::Form2}) {
        for (const design::Control& control : window->controls) {
            all += control.text;
        }
    }
    for (const std::int16_t score : {0, 61, 131, 251}) {
        all += RatingMessage(score);
    }
    // Repeated characters stay in: ShowsAll looks each one up on its own, so they change nothing
    // in the answer.
    return Wide(all);
}

// Owns a memory device context that matches the screen. It serves for asking about fonts and is
// never drawn into; copying is barred so that DeleteDC runs once.
class ScreenDc {
public:
    ScreenDc() : dc_(CreateCompatibleDC(nullptr)) {}
    ~ScreenDc() { DeleteDC(dc_); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    operator HDC() const { return dc_; }

private:
    HDC dc_;
};

// Whether the font has a glyph of its own for every character: GDI draws an empty box for one it
// lacks, and borrows none from another face.
bool ShowsAll(HDC dc, HFONT font, std::wstring_view text) {
    const HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size());
    // With this flag a missing character comes back as 0xFFFF. A failed call returns GDI_ERROR,
    // which does not match the text's length and so counts as not showing it.
    const DWORD got = GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()),
                                       glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    // The caller deletes the font next, and a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    return got == text.size() &&
           std::ranges::none_of(glyphs, [](WORD glyph) { return glyph == 0xFFFF; });
}

// Tries a description by making a font from it for the length of the test. A font that cannot be
// made counts as one that does not show the text.
bool ShowsAll(HDC dc, const LOGFONTW& wanted, std::wstring_view text) {
    HFONT font = CreateFontIndirectW(&wanted);
    const bool shows = font && ShowsAll(dc, font, text);
    if (font) {
        DeleteObject(font);
    }
    return shows;
}

// Two lists, so that Installed can put the proportional faces before those of fixed pitch.
struct Found {
    std::vector<std::wstring> faces;
    std::vector<std::wstring> fixedPitch;
};

int CALLBACK FoundFace(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD, LPARAM found) {
    auto& list = *reinterpret_cast<Found*>(found);
    const std::wstring face = font->lfFaceName;
    if (!face.empty() && face.front() != L'@') { // '@': the same face set for vertical text
        // TMPF_FIXED_PITCH set means a proportional face, as the design's is.
        auto& into = (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) ? list.faces : list.fixedPitch;
        // Windows may report one face several times, for instance once for each style, so a name
        // already listed is skipped.
        if (std::ranges::find(into, face) == into.end()) {
            into.push_back(face);
        }
    }
    // Any value but zero keeps the enumeration going.
    return 1;
}

// The installed faces of that name (or every face, for an empty name) with the character set.
std::vector<std::wstring> Installed(HDC dc, std::wstring_view face, BYTE charset) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    // At most 31 characters are copied into the zeroed 32-character buffer, so the name always
    // keeps its terminator.
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    Found found;
    EnumFontFamiliesExW(dc, &wanted, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    // A face of fixed pitch is therefore tried only after every proportional one of the same
    // listing has failed.
    found.faces.insert(found.faces.end(), found.fixedPitch.begin(), found.fixedPitch.end());
    return found.faces;
}

// The first face that is installed with the character set and shows every text of the game:
// the design's, the Japanese faces of Windows from the newest, then any installed one.
std::wstring ChooseFace(const design::Face& face) {
    const auto charset = static_cast<BYTE>(face.charset);
    const std::wstring texts = EveryText();
    ScreenDc dc;
    const auto shows = [&](const std::wstring& name) {
        LOGFONTW wanted{};
        // Any ordinary size will do, since only the presence of glyphs is tested.
        wanted.lfHeight = -16;
        wanted.lfCharSet = charset;
        name.copy(wanted.lfFaceName, LF_FACESIZE - 1);
        return ShowsAll(dc, wanted, texts);
    };
    for (const std::wstring& name : {Wide(face.family), std::wstring(L"Yu Gothic UI"),
                                     std::wstring(L"Meiryo"), std::wstring(L"MS UI Gothic")}) {
        // Only names that Installed returns are tried. For a name it does not know, GDI silently
        // makes a font of some other face, and the test would then judge that one.
        for (const std::wstring& installed : Installed(dc, name, charset)) {
            if (shows(installed)) {
                return installed;
            }
        }
    }
    for (const std::wstring& installed : Installed(dc, L"", charset)) {
        if (shows(installed)) {
            return installed;
        }
    }
    return Wide(face.family); // none shows them all: GDI picks what it can
}

// Chosen once a run, for every font of that face.
const std::wstring& FaceFor(const design::Face& face) {
    // The key holds a view of the family name, not a copy, so those characters must stay alive for
    // the whole run. Size and weight are not part of the key because the choice does not depend on
    // them. The reference returned stays valid, as a map does not move its entries when it grows.
    static std::map<std::pair<std::string_view, int>, std::wstring> chosen;
    const auto key = std::pair{face.family, face.charset};
    auto found = chosen.find(key);
    if (found == chosen.end()) {
        found = chosen.emplace(key, ChooseFace(face)).first;
    }
    return found->second;
}

} // namespace

// Right and bottom lie just outside the box, as GDI expects: left 10 and width 5 give right 15,
// which covers pixels 10 to 14.
RECT ToRect(const PixelRect& box) {
    return {box.left, box.top, box.left + box.width, box.top + box.height};
}

RECT PixelBox(const TwipsRect& box, UINT dpi) {
    return ToRect(ToPixels(box, dpi));
}

// The first conversion only counts the characters and the second writes them. The length is passed
// explicitly, so no terminator is counted; an empty text gives a count of 0 and an empty string.
std::wstring Wide(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

HFONT JapaneseFont(const design::Face& face, UINT dpi) {
    const auto charset = static_cast<BYTE>(face.charset);
    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves, without the leading. 9
    // points at 96 DPI give 9 * 96 / 72 = 12, so -12; at 144 DPI it is -18. The caller owns the
    // font and must delete it.
    font.lfHeight = -static_cast<LONG>(std::lround(face.points * dpi / 72.0));
    font.lfWeight = face.weight;
    font.lfCharSet = charset;
    font.lfQuality = DEFAULT_QUALITY;
    FaceFor(face).copy(font.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

HFONT DefaultFont(UINT dpi, std::wstring_view text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    // The metrics come already scaled for `dpi`. The stock font used if the call fails keeps its
    // own size at every DPI.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        font = metrics.lfMessageFont;
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    if (!ShowsAll(ScreenDc(), font, text)) {
        // Western message fonts (Tahoma under Wine) lack the Japanese texts: the game's Japanese
        // face at the message font's size and weight.
        const design::Face japanese{design::MsPGothic, design::JapaneseCharset};
        font.lfCharSet = static_cast<BYTE>(japanese.charset);
        // `copy` writes no terminator, so the old name has to be wiped first: "Meiryo" written
        // over "Segoe UI" would otherwise read "MeiryoUI".
        std::ranges::fill(font.lfFaceName, L'\0');
        FaceFor(japanese).copy(font.lfFaceName, LF_FACESIZE - 1);
    }
    return CreateFontIndirectW(&font);
}

void DrawLabel(HDC dc, const RECT& box, std::wstring_view text, HFONT font, const LabelStyle& style,
               UINT dpi) {
    RECT inside = box;
    if (style.border) {
        RECT edge = box;
        // BF_ADJUST shrinks `edge` to the area within the border, so neither the background nor
        // the text covers the border.
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        inside = edge;
    }
    HBRUSH background = CreateSolidBrush(style.background);
    FillRect(dc, &inside, background);
    DeleteObject(background);
    // RestoreDC undoes the clipping, font, colour and background mode together. Without it the
    // next control would be clipped to this box, and the font would stay selected when its owner
    // wants to delete it.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
    SelectObject(dc, font);
    SetTextColor(dc, style.text);
    SetBkMode(dc, TRANSPARENT);
    RECT textBox = inside;
    const int margin = style.border ? ToPixels(15, dpi) : 0; // a pixel clear of the edge
    textBox.left += margin;
    textBox.right -= margin;
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX shows an ampersand as it
    // is instead of underlining the next letter.
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                        (style.align == design::Align::Right    ? DT_RIGHT
                         : style.align == design::Align::Centre ? DT_CENTER
                                                                : DT_LEFT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &textBox, format);
    RestoreDC(dc, saved);
}

// System colours are read anew on each call, so a changed desktop scheme shows at the next paint.
// Any role without a case of its own, including Default passed as `byDefault`, ends as the window
// text colour.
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

// Measures the text alone, with no room added for a border or margin, and puts the previous font
// back so that `font` can be deleted later.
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

// Used both to create the window and to work out its frame in FitClientArea; the two must agree,
// or the client area comes out at the wrong size.
constexpr DWORD FixedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

} // namespace

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                       HICON smallIcon) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class that already exists is left as it is, so a later call with another procedure or icon
    // changes nothing.
    if (GetClassInfoExW(instance, name, &existing)) {
        return;
    }
    // No background brush is set, so Windows does not erase the client area and the painting has
    // to cover all of it.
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
    // Widens the rectangle outwards by the frame and caption, so left and top turn negative and
    // the outer size has to be taken as a difference.
    AdjustWindowRectExForDpi(&outer, FixedStyle, FALSE, 0, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveToNewDpi(HWND window, LPARAM suggestedRect, const TwipsSize& client, UINT dpi) {
    const RECT* suggested = reinterpret_cast<const RECT*>(suggestedRect);
    SetWindowPos(window, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The suggested size is for the whole window, and its frame need not scale exactly with the
    // DPI, so the client area is fitted again. That call leaves the position alone.
    FitClientArea(window, client, dpi);
}

HWND MakeFixedWindow(HINSTANCE instance, const wchar_t* className,
                     const design::WindowDesign& design, void* owner) {
    // This size is only provisional: the DPI is known once the window exists on a monitor, and
    // FitClientArea then corrects it. Without WS_VISIBLE the window stays hidden until it is
    // shown.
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
