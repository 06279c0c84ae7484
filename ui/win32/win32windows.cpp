// The Win32 front end's window system: makes, draws and takes down the two windows the flow asks
// for.
#include "ui/win32/win32windows.h"

#include "ui/program.h"
#include "ui/win32/gdi.h"
#include "ui/win32/probe.h"
#include "ui/win32/racewindow.h"
#include "ui/win32/resultswindow.h"

namespace ui::win32 {

namespace {

constexpr wchar_t PostedClass[] = L"VorkRacePosted";
constexpr UINT RunPosted = WM_APP + 1;
// A race window the flow took down, still on screen until the results window is up.
constexpr UINT TakeDown = WM_APP + 2;

} // namespace

Win32Windows::Win32Windows(HINSTANCE instance)
    : instance_(instance),
      icon_(
          static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))),
      smallIcon_(static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0))),
      timer1_([this] {
          probe::TickBegins();
          program_->Form1_Timer1_Timer();
          probe::TickEnds(program_->State());
      }),
      posted_(MakePostedWindow(instance, this)), modalLoops_(timer1_, posted_) {}

HWND Win32Windows::MakePostedWindow(HINSTANCE instance, Win32Windows* self) {
    WNDCLASSEXW posted{};
    posted.cbSize = sizeof posted;
    posted.lpfnWndProc = PostedProc;
    posted.hInstance = instance;
    posted.lpszClassName = PostedClass;
    RegisterClassExW(&posted);
    HWND window = CreateWindowExW(0, PostedClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return window;
}

// The windows go before the icons they were given. The icons were loaded without LR_SHARED, so
// they are ours to destroy.
Win32Windows::~Win32Windows() {
    form1_.reset();
    form2_.reset();
    DestroyWindow(posted_);
    for (HICON icon : {icon_, smallIcon_}) {
        if (icon) {
            DestroyIcon(icon);
        }
    }
}

int Win32Windows::Run() {
    while (!ended_) {
        HANDLE timer = timer1_.Handle();
        const DWORD woke = MsgWaitForMultipleObjectsEx(timer ? 1 : 0, timer ? &timer : nullptr,
                                                       INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        probe::Woke();
        if (timer && woke == WAIT_OBJECT_0) {
            timer1_.Service();
        }
        MSG message;
        // The end comes at once: what is still queued behind it is never handled.
        while (!ended_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ended_ = true;
                status_ = static_cast<int>(message.wParam);
                break;
            }
            if (form2_ && form2_->PressesButton(message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        goneRace_.clear();
        goneResults_.clear();
    }
    probe::Write(status_);
    return status_;
}

void Win32Windows::TakeDownRaceWindows() {
    for (const auto& gone : goneRace_) {
        if (gone->Handle()) {
            DestroyWindow(gone->Handle());
        }
    }
}

LRESULT CALLBACK Win32Windows::PostedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32Windows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case RunPosted:
        if (!self->tasks_.empty()) {
            auto task = std::move(self->tasks_.front());
            self->tasks_.pop_front();
            task();
        }
        return 0;
    case TakeDown:
        self->TakeDownRaceWindows();
        return 0;
    case WM_TIMER:
        if (wParam == ModalLoops::TimerId) {
            self->timer1_.Service();
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The race window's dpi serves for both windows and the screen, so sizes and places handed to the
// flow share one scale; without a race window the system's dpi stands in.
UINT Win32Windows::Dpi() const {
    return form1_ ? form1_->Dpi() : GetDpiForSystem();
}

void Win32Windows::Make(Window window) {
    if (window == Window::Form1) {
        form1_ = std::make_unique<RaceWindow>(instance_, icon_, smallIcon_, *program_, modalLoops_);
    } else {
        form2_ = std::make_unique<ResultsWindow>(instance_, icon_, smallIcon_, *program_);
    }
}

void Win32Windows::Show(Window window) {
    if (window == Window::Form1) {
        ShowWindow(form1_->Handle(), SW_SHOW);
        UpdateWindow(form1_->Handle());
    } else {
        // Shown while the race window, taken down just before, is still the active window: the
        // activation passes from one of the program's windows to the other, never through
        // another program's.
        form2_->Show();
        TakeDownRaceWindows();
    }
}

void Win32Windows::Move(Window window, float left, float top) {
    HWND handle = window == Window::Form1 ? form1_->Handle() : form2_->Handle();
    const UINT dpi = Dpi();
    SetWindowPos(handle, nullptr, ToPixels(left, dpi), ToPixels(top, dpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Windows::Destroy(Window window) {
    // Freed only once the handler now running has returned: it may be the window's own.
    if (window == Window::Form1) {
        // Gone for the flow at once; off the screen when the results window is up, in the same
        // handler, or else before the next message (a posted message reaches every loop, a
        // modal one of the race window's included).
        goneRace_.push_back(std::move(form1_));
        PostMessageW(posted_, TakeDown, 0, 0);
    } else {
        DestroyWindow(form2_->Handle());
        goneResults_.push_back(std::move(form2_));
    }
}

void Win32Windows::SetText(Window window, Label label, std::string_view utf8) {
    if (window == Window::Form1) {
        form1_->SetText(label, Wide(utf8));
    } else {
        form2_->SetText(label, Wide(utf8));
    }
}

void Win32Windows::SetSprite(Image image, const race::Sprite& record) {
    form1_->SetSprite(image, record);
}

void Win32Windows::StartTimer1() {
    timer1_.Start();
    modalLoops_.Follow();
}

void Win32Windows::StopTimer1() {
    timer1_.Stop();
    modalLoops_.Follow();
}

TwipsSize Win32Windows::ScreenSize() const {
    const UINT dpi = Dpi();
    return {ToTwips(GetSystemMetrics(SM_CXSCREEN), dpi),
            ToTwips(GetSystemMetrics(SM_CYSCREEN), dpi)};
}

std::optional<TwipsSize> Win32Windows::OuterSize(Window window) const {
    HWND handle = window == Window::Form1 ? (form1_ ? form1_->Handle() : nullptr)
                                          : (form2_ ? form2_->Handle() : nullptr);
    RECT outer;
    if (!handle || !GetWindowRect(handle, &outer)) {
        return std::nullopt;
    }
    const UINT dpi = Dpi();
    return TwipsSize{ToTwips(outer.right - outer.left, dpi),
                     ToTwips(outer.bottom - outer.top, dpi)};
}

// One message goes out per task, and each message runs one task from the front, so tasks run in
// the order they were posted.
void Win32Windows::Post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(posted_, RunPosted, 0, 0);
}

void Win32Windows::ShowError(std::string_view utf8) {
    MessageBoxW(nullptr, Wide(utf8).c_str(), Wide(design::Title).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Win32Windows::EndProgram(int status) {
    ended_ = true;
    status_ = status;
    PostQuitMessage(status); // and out of any modal loop under way
}

} // namespace ui::win32
