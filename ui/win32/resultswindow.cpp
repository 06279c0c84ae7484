// The results window in Win32 and GDI: the score, its rating and the quit button.
#include "ui/win32/resultswindow.h"

#include "ui/program.h"
#include "ui/win32/gdi.h"

namespace ui::win32 {

namespace {

constexpr wchar_t ClassName[] = L"VorkRaceForm2";
constexpr UINT ComeToFront = WM_APP + 3;
// The hand-over's own moment: the desktop may still be passing the focus on from the race window.
constexpr ULONGLONG HandOverMs = 1000;

} // namespace

ResultsWindow::ResultsWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program)
    : program_(program), look_(design::Form2, {instance, ClassName, icon, smallIcon}, *this),
      command2_(look_.Child("Command2")) {}

void ResultsWindow::Show() {
    ShowWindow(Handle(), SW_SHOW);
    // Where the program is in the foreground (its race window was active) this is already so;
    // asked for anyway, as a window shown from a tick may have been passed over.
    SetForegroundWindow(Handle());
    SetFocus(command2_);
    shownAt_ = GetTickCount64();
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

LRESULT ResultsWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        look_.Paint(dc);
        EndPaint(Handle(), &paint);
        return 0;
    }
    case WM_ACTIVATE:
        // The race window's going makes some desktops (openbox under Wine) pass the focus to
        // another program's window just as this one is shown: taken back once, at the hand-over
        // only.
        if (LOWORD(wParam) == WA_INACTIVE && !tookBack_ &&
            GetTickCount64() - shownAt_ < HandOverMs) {
            tookBack_ = true;
            PostMessageW(Handle(), ComeToFront, 0, 0);
        }
        return DefWindowProcW(Handle(), message, wParam, lParam);
    case ComeToFront:
        SetForegroundWindow(Handle());
        SetFocus(command2_);
        return 0;
    case WM_SETFOCUS:
        SetFocus(command2_); // the only control that takes the focus
        return 0;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == command2_ && HIWORD(wParam) == BN_CLICKED) {
            program_.Form2_Command2_Click();
        }
        return 0;
    case WM_CLOSE:
        program_.Form2_Close();
        return 0;
    default:
        return DefWindowProcW(Handle(), message, wParam, lParam);
    }
}

} // namespace ui::win32
