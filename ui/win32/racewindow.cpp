// The race window in Win32 and GDI: the road, the cars and the read-outs, drawn as the flow says.
#include "ui/win32/racewindow.h"

#include "ui/program.h"
#include "ui/win32/gdi.h"

#include <cstdint>

namespace ui::win32 {

namespace {

constexpr wchar_t ClassName[] = L"VorkRaceForm1";

// Messages whose default handling may run one of the desktop's modal loops before it returns:
// menu mode (Alt, F10, a click on the icon), the window menu, moving.
bool MayRunModalLoop(UINT message) {
    switch (message) {
    case WM_SYSCOMMAND:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_CONTEXTMENU:
        return true;
    default:
        return false;
    }
}

} // namespace

RaceWindow::RaceWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program,
                       ModalLoops& modalLoops)
    : program_(program), modalLoops_(modalLoops),
      look_(design::Form1, {instance, ClassName, icon, smallIcon}, *this) {}

LRESULT RaceWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        // Drawn off screen first, so that a car never flickers through the road.
        RECT client;
        GetClientRect(Handle(), &client);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP canvas = CreateCompatibleBitmap(dc, client.right, client.bottom);
        const HGDIOBJ old = SelectObject(memory, canvas);
        look_.Paint(memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(canvas);
        DeleteDC(memory);
        EndPaint(Handle(), &paint);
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
    // Told by the loops themselves, however they were started.
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
        modalLoops_.Begins();
        return 0;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
        modalLoops_.Ends();
        return 0;
    default:
        if (MayRunModalLoop(message)) {
            // Some loops say so only once the mouse moves (a press on the caption), or not at
            // all: the default handling is a modal scope of its own. The window may be gone
            // when it returns: the race's last tick can come inside the loop.
            HWND window = Handle();
            modalLoops_.Begins();
            const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            modalLoops_.Ends();
            return result;
        }
        return DefWindowProcW(Handle(), message, wParam, lParam);
    }
}

} // namespace ui::win32
