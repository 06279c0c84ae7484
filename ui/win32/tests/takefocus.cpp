// Another program for the end-to-end scenarios: a window that takes the activation the moment the
// game's race window goes, as a desktop may hand it on to the next window in line. It watches for
// the race window every few milliseconds, and ends when it is closed.
#include <windows.h>

namespace {

constexpr wchar_t ClassName[] = L"VorkTakeFocus";
constexpr UINT_PTR Watch = 1;
bool seen = false;

void TakeForeground(HWND window) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER: {
        const bool up = FindWindowW(L"VorkRaceForm1", nullptr) != nullptr;
        seen = seen || up;
        if (seen && !up) {
            KillTimer(window, Watch);
            TakeForeground(window);
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, ClassName, L"take-focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                  0, 320, 200, nullptr, nullptr, instance, nullptr);
    SetTimer(window, Watch, USER_TIMER_MINIMUM, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
