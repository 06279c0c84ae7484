// The results window in Win32 and GDI: the score, its rating and the quit button.
#include "resultswindow.h"

#include "form2.h"
#include "gdi.h"
#include "program.h"

namespace ui::win32 {

namespace {

constexpr wchar_t ClassName[] = L"VorkRaceForm2";
// In twips, like the rectangles below: at 96 dpi, 15 to the pixel, so 1920 by 3195 is a client
// area of 128 by 213 pixels.
constexpr double ClientWidth = 1920;
constexpr double ClientHeight = 3195;
constexpr int Command2Id = 2;

} // namespace

// Each step needs the one before: the dpi is read from the window, the fonts are sized by the dpi,
// and Layout places the button and hands it its font. While the window is being created window_ is
// still null, so Proc leaves those messages to the system.
ResultsWindow::ResultsWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program)
    : program_(program), label3_(Wide(InitialRating)) {
    RegisterClassOnce(instance, ClassName, Proc, icon, smallIcon);
    window_ = MakeFixedWindow(instance, ClassName, ClientWidth, ClientHeight, this);
    dpi_ = GetDpiForWindow(window_);
    // A plain push button: it takes the focus, but is neither the default nor the cancel button.
    command2_ = CreateWindowExW(0, L"BUTTON", L"終了",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                window_, reinterpret_cast<HMENU>(Command2Id), instance, nullptr);
    MakeFonts();
    Layout();
}

// DestroyWindow takes the button down too. If the window has already been destroyed, WM_DESTROY
// has set window_ to null and only the fonts are left to free.
ResultsWindow::~ResultsWindow() {
    if (window_) {
        DestroyWindow(window_);
    }
    FreeFonts();
}

void ResultsWindow::MakeFonts() {
    label2Font_ = JapaneseFont(12, FW_BOLD, dpi_);
    label1Font_ = JapaneseFont(20.25, FW_NORMAL, dpi_);
    label3Font_ = JapaneseFont(9.75, FW_NORMAL, dpi_);
    buttonFont_ = DefaultFont(dpi_);
}

// Leaves the old handles in the members, so MakeFonts must follow unless the object is going away.
void ResultsWindow::FreeFonts() {
    for (HFONT font : {label2Font_, label1Font_, label3Font_, buttonFont_}) {
        DeleteObject(font);
    }
}

// The button is created with no size and gets its place here: at 96 dpi, 81 by 25 pixels at (24,
// 152). WM_SETFONT only lends the font, so this must run again whenever the fonts are remade.
void ResultsWindow::Layout() {
    const RECT place = TwipsRect(360, 2280, 1215, 375, dpi_);
    SetWindowPos(command2_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(command2_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), TRUE);
}

void ResultsWindow::SetText(bool label1, std::wstring text) {
    (label1 ? label1_ : label3_) = std::move(text);
    InvalidateRect(window_, nullptr, FALSE);
}

void ResultsWindow::Show() {
    ShowWindow(window_, SW_SHOW);
    SetFocus(command2_);
}

// Asked by the message loop before it dispatches; true means the key is used up. BM_CLICK is sent,
// not posted, so Form2_Command2_Click has already run when this returns.
bool ResultsWindow::PressesButton(const MSG& message) const {
    if (message.hwnd != command2_ || message.message != WM_KEYDOWN || message.wParam != VK_RETURN) {
        return false;
    }
    SendMessageW(command2_, BM_CLICK, 0, 0);
    return true;
}

void ResultsWindow::Paint(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const LabelStyle plain{GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE), false,
                           Align::Left};
    DrawLabel(dc, TwipsRect(480, 240, 855, 255, dpi_), L"SCORE", label2Font_, plain, dpi_);
    DrawLabel(dc, TwipsRect(360, 720, 1215, 495, dpi_), label1_, label1Font_, Readout, dpi_);
    DrawLabel(dc, TwipsRect(360, 1440, 1215, 375, dpi_), label3_, label3Font_, Readout, dpi_);
}

LRESULT CALLBACK ResultsWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ResultsWindow* self = Owner<ResultsWindow>(window, message, lParam);
    if (!self || !self->window_) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT ResultsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Claims the erasing is done, since Paint fills the whole client area itself; erasing here as
    // well would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        Paint(dc);
        EndPaint(window_, &paint);
        return 0;
    }
    case WM_SETFOCUS:
        SetFocus(command2_); // the only control that takes the focus
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == Command2Id && HIWORD(wParam) == BN_CLICKED) {
            program_.Form2_Command2_Click();
        }
        return 0;
    // Not passed on to DefWindowProcW, which would destroy the window by itself; the flow decides
    // what closing does.
    case WM_CLOSE:
        program_.Form2_Close();
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        FreeFonts();
        MakeFonts();
        MoveToNewDpi(window_, lParam, ClientWidth, ClientHeight, dpi_);
        Layout();
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    }
    case WM_DESTROY:
        window_ = nullptr;
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace ui::win32
