// The race window in Win32 and GDI: the road, the cars and the read-outs, drawn as the flow says.
#include "racewindow.h"

#include "gdi.h"
#include "program.h"
#include "win32windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace ui::win32 {

namespace {

// Shows the race and passes the window's messages on to the program. SetSprite and SetText only
// store the new state and mark the affected areas; the next WM_PAINT redraws the whole picture
// from that state into an off-screen bitmap and copies it over. Proc finds the object behind the
// handle and leaves messages to Windows while window_ is null, which covers creation and the time
// after WM_DESTROY. Fonts and every position follow dpi_, so a DPI change has to update it before
// anything is rebuilt.
constexpr wchar_t ClassName[] = L"VorkRaceForm1";
// Client size in twips: 242 by 217 pixels at 96 DPI.
constexpr double ClientWidth = 3630;
constexpr double ClientHeight = 3255;
constexpr COLORREF Cyan = RGB(128, 255, 255);
constexpr COLORREF RoadGrey = RGB(192, 192, 192);
constexpr UINT_PTR ModalTimer = 1; // ticks while a drag holds the message loop

// Indexed like pictures_ and sprites_, so index 0 belongs to Image1.
const wchar_t* const PictureNames[] = {L"IMAGE1", L"IMAGE2", L"IMAGE3", L"IMAGE4"};

void Fill(HDC dc, const RECT& box, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

} // namespace

// Finds a whole bitmap file embedded as raw data and returns pointers into it. Nothing is copied
// or freed: resource memory stays valid as long as its module is loaded.
Picture LoadPicture(HINSTANCE instance, const wchar_t* name) {
    HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto* file = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    // Both headers, 14 + 40 bytes, must be there before their fields are read.
    if (!file ||
        SizeofResource(instance, found) < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) {
        throw std::runtime_error("a car picture is missing from the program file");
    }
    const auto* header = reinterpret_cast<const BITMAPFILEHEADER*>(file);
    // The bitmap's description follows the 14-byte file header directly, while the pixels start at
    // the offset the header names, which leaves room for a colour table.
    return {reinterpret_cast<const BITMAPINFO*>(file + sizeof(BITMAPFILEHEADER)),
            file + header->bfOffBits};
}

RaceWindow::RaceWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program,
                       Win32Windows& windows)
    : program_(program), windows_(windows) {
    // Pictures come first, so a missing one throws before a window exists.
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        pictures_[i] = LoadPicture(instance, PictureNames[i]);
    }
    RegisterClassOnce(instance, ClassName, Proc, icon, smallIcon);
    // Messages sent during this call find window_ still null and get the default handling, so
    // Handle never runs before the DPI and fonts are set.
    window_ = MakeFixedWindow(instance, ClassName, ClientWidth, ClientHeight, this);
    dpi_ = GetDpiForWindow(window_);
    MakeFonts();
}

RaceWindow::~RaceWindow() {
    // Null if the window has already been destroyed, as WM_DESTROY clears it; this keeps it from
    // being destroyed twice.
    if (window_) {
        DestroyWindow(window_);
    }
    FreeFonts();
}

// Overwrites both handles, so existing fonts must go through FreeFonts first.
void RaceWindow::MakeFonts() {
    readoutFont_ = JapaneseFont(14.25, FW_BOLD, dpi_);
    headingFont_ = DefaultFont(dpi_);
}

void RaceWindow::FreeFonts() {
    DeleteObject(readoutFont_);
    DeleteObject(headingFont_);
}

RECT RaceWindow::SpriteRect(const race::Sprite& sprite) const {
    return TwipsRect(sprite.Left, sprite.Top, sprite.Width, sprite.Height, dpi_);
}

void RaceWindow::SetSprite(int index, const race::Sprite& record) {
    race::Sprite& shown = sprites_[static_cast<std::size_t>(index)];
    // An unchanged record causes no repaint.
    if (shown == record) {
        return;
    }
    // Both areas need repainting, the old one to uncover what the car hid. The old one must be
    // taken before the record is overwritten.
    const RECT before = SpriteRect(shown);
    const RECT after = SpriteRect(record);
    InvalidateRect(window_, &before, FALSE);
    InvalidateRect(window_, &after, FALSE);
    shown = record;
}

void RaceWindow::SetText(bool label1, std::wstring text) {
    (label1 ? label1_ : label3_) = std::move(text);
    // These boxes must match the ones Paint gives the read-outs, or a changed text would be only
    // partly redrawn.
    const RECT box =
        label1 ? TwipsRect(2760, 960, 735, 375, dpi_) : TwipsRect(2760, 1920, 735, 375, dpi_);
    InvalidateRect(window_, &box, FALSE);
}

void RaceWindow::Paint(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    Fill(dc, client, Cyan);

    const auto road = [&] {
        // The road reaches down to 3735 twips, past the client height of 3255, so its bottom
        // outline falls outside the window.
        const RECT box = TwipsRect(120, 0, 2415, 3735, dpi_);
        Fill(dc, box, RoadGrey);
        // A one-pixel outline in the window-text colour, whole pixels at any scale.
        const int line = std::max(1, static_cast<int>(dpi_ / 96));
        HBRUSH outline = GetSysColorBrush(COLOR_WINDOWTEXT);
        const RECT edges[] = {{box.left, box.top, box.right, box.top + line},
                              {box.left, box.bottom - line, box.right, box.bottom},
                              {box.left, box.top, box.left + line, box.bottom},
                              {box.right - line, box.top, box.right, box.bottom}};
        for (const RECT& edge : edges) {
            FillRect(dc, &edge, outline);
        }
    };
    const auto car = [&](std::size_t index) {
        const race::Sprite& sprite = sprites_[index];
        if (!sprite.Visible) {
            return;
        }
        const RECT box = SpriteRect(sprite);
        const BITMAPINFOHEADER& header = pictures_[index].info->bmiHeader;
        SetStretchBltMode(dc, COLORONCOLOR); // each bitmap pixel a block of whole pixels
        // The whole bitmap is stretched to the sprite's box. A negative biHeight marks rows stored
        // top down, hence the absolute value for the source height.
        StretchDIBits(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0,
                      header.biWidth, std::abs(header.biHeight), pictures_[index].bits,
                      pictures_[index].info, DIB_RGB_COLORS, SRCCOPY);
    };
    const auto readout = [&](const std::wstring& text, double top) {
        DrawLabel(dc, TwipsRect(2760, top, 735, 375, dpi_), text, readoutFont_, Readout, dpi_);
    };
    const auto heading = [&](const wchar_t* text, double top) {
        const SIZE size = FitText(dc, text, headingFont_);
        // Only the corner is used; the box takes its size from the text.
        const RECT place = TwipsRect(2760, top, 0, 0, dpi_);
        const RECT box{place.left, place.top, place.left + size.cx, place.top + size.cy};
        DrawLabel(dc, box, text, headingFont_,
                  {GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE), false, Align::Left},
                  dpi_);
    };

    // Bottom first, so each lies over the ones drawn before it.
    road();                   // Shape1
    readout(label1_, 960);    // Label1
    car(1);                   // Image2
    car(0);                   // Image1
    readout(label3_, 1920);   // Label3
    car(2);                   // Image3
    heading(L"SCORE", 720);   // Label2
    heading(L"DAMAGE", 1680); // Label4
    car(3);                   // Image4
}

LRESULT CALLBACK RaceWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RaceWindow* self = Owner<RaceWindow>(window, message, lParam);
    // The object is unknown before WM_NCCREATE, and window_ is null during creation and after
    // WM_DESTROY.
    if (!self || !self->window_) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT RaceWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        // Drawn off screen first, so that a car never flickers through the road.
        RECT client;
        GetClientRect(window_, &client);
        HDC memory = CreateCompatibleDC(dc);
        // Made from the window's context, because a fresh memory context holds a monochrome bitmap
        // and would yield a canvas without colours.
        HBITMAP canvas = CreateCompatibleBitmap(dc, client.right, client.bottom);
        const HGDIOBJ old = SelectObject(memory, canvas);
        Paint(memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a context.
        SelectObject(memory, old);
        DeleteObject(canvas);
        DeleteDC(memory);
        EndPaint(window_, &paint);
        // Reported once, after EndPaint, so the program hears of it only when the first picture
        // has been copied to the window.
        if (!painted_) {
            painted_ = true;
            program_.Form1_FirstFrame();
        }
        return 0;
    }
    case WM_CHAR:
        // Every typed character, control characters included; Alt chords come as WM_SYSCHAR.
        program_.Form1_Form_KeyPress(static_cast<std::int16_t>(wParam));
        return 0;
    case WM_CLOSE:
        // The flow unloads the window; it is destroyed by its request, never here.
        program_.Form1_Close();
        return 0;
    case WM_ENTERSIZEMOVE:
        // Dragging runs a message loop inside Windows, so the program's own loop stands still.
        // WM_TIMER is still dispatched there and keeps Timer1 serviced until the drag ends.
        SetTimer(window_, ModalTimer, 1, nullptr);
        return 0;
    case WM_EXITSIZEMOVE:
        KillTimer(window_, ModalTimer);
        return 0;
    case WM_TIMER:
        if (wParam == ModalTimer) {
            windows_.ServiceTimer1();
        }
        return 0;
    case WM_DPICHANGED: {
        // Both halves of wParam carry the same new DPI. It is stored first because the fonts and
        // the client size below depend on it.
        dpi_ = HIWORD(wParam);
        FreeFonts();
        MakeFonts();
        MoveToNewDpi(window_, lParam, ClientWidth, ClientHeight, dpi_);
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    }
    case WM_DESTROY:
        // From here on Proc hands messages to Windows, and the destructor has no window left to
        // destroy.
        window_ = nullptr;
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace ui::win32
