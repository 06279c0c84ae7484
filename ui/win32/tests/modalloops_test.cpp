// Timer1 inside the desktop's modal loops: a loop of its own that never waits on the waitable
// timer, as the desktop's menu and move loops do, ticks at the race's pace from the first loop
// on, nested or not, and stops when the last has ended.
#include "ui/win32/modalloops.h"
#include "ui/win32/waitabletimer.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace ui::win32 {
namespace {

struct Timers {
    WaitableTimer* timer = nullptr;
};

LRESULT CALLBACK TimerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* timers = reinterpret_cast<Timers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_TIMER && wParam == ModalLoops::TimerId && timers && timers->timer) {
        timers->timer->Service();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A modal loop: its messages only, for `ms` at most, until `enough` ticks have come.
int TicksInALoop(const int& ticks, int enough, ULONGLONG ms) {
    const int before = ticks;
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); ticks - before < enough && now < end;
         now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    return ticks - before;
}

TEST(ModalLoops, TheRaceTicksInsideOneLoopOrNestedOnesAndStopsWhenTheLastEnds) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TimerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VorkModalLoopsTest";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    int ticks = 0;
    WaitableTimer timer([&] { ++ticks; });
    Timers timers{&timer};
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&timers));
    ModalLoops loops(timer, window);
    timer.Start();
    loops.Follow();

    // Eight ticks are an eighth of a second of the race; two seconds is time enough on any machine.
    constexpr int Enough = 8;
    constexpr ULONGLONG Patience = 2000;
    struct Step {
        const char* what;
        int begins;
        int ends;
        bool ticking;
    };
    for (const Step& step : std::vector<Step>{{"one loop begun", 1, 0, true},
                                              {"a second loop inside it", 1, 0, true},
                                              {"the inner loop ended", 0, 1, true},
                                              {"the last loop ended", 0, 1, false}}) {
        for (int i = 0; i < step.begins; ++i) {
            loops.Begins();
        }
        for (int i = 0; i < step.ends; ++i) {
            loops.Ends();
        }
        const int got = TicksInALoop(ticks, Enough, step.ticking ? Patience : 200);
        if (step.ticking) {
            EXPECT_GE(got, Enough) << step.what << ": " << got << " ticks in " << Patience
                                   << " ms of a loop that does not wait on the waitable timer";
        } else {
            EXPECT_EQ(got, 0) << step.what << ": the window timer still ticks the race";
        }
    }
    timer.Stop();
    loops.Follow();
    DestroyWindow(window);
}

} // namespace
} // namespace ui::win32
