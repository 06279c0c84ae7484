// The Win32 front end's window system: makes, draws and takes down the two windows the flow asks
// for.
#pragma once

#include "ui/win32/modalloops.h"
#include "ui/win32/waitabletimer.h"
#include "ui/windowsystem.h"

#include <deque>
#include <memory>
#include <vector>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class RaceWindow;
class ResultsWindow;

// Everything here is toolkit work; what happens when is the flow's (ui::Program). Attach the
// program before it starts, then run the message loop.
class Win32Windows final : public WindowSystem {
public:
    explicit Win32Windows(HINSTANCE instance);
    ~Win32Windows() override;
    Win32Windows(const Win32Windows&) = delete;
    Win32Windows& operator=(const Win32Windows&) = delete;

    void Attach(Program& program) { program_ = &program; }
    // Runs the message loop, the race's timer beside it, until the flow ends the program.
    int Run();

    void Make(Window window) override;
    void Show(Window window) override;
    void Move(Window window, float left, float top) override;
    void Destroy(Window window) override;
    void SetText(Window window, Label label, std::string_view utf8) override;
    void SetSprite(Image image, const race::Sprite& record) override;
    void StartTimer1() override;
    void StopTimer1() override;
    TwipsSize ScreenSize() const override;
    std::optional<TwipsSize> OuterSize(Window window) const override;
    void Post(std::function<void()> task) override;
    void ShowError(std::string_view utf8) override;
    void EndProgram(int status) override;

private:
    static HWND MakePostedWindow(HINSTANCE instance, Win32Windows* self);
    static LRESULT CALLBACK PostedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UINT Dpi() const;
    void TakeDownRaceWindows();

    HINSTANCE instance_;
    HICON icon_;
    HICON smallIcon_;
    Program* program_ = nullptr;
    std::unique_ptr<RaceWindow> form1_;
    std::unique_ptr<ResultsWindow> form2_;
    // Windows taken down inside one of their own handlers; freed once it has returned.
    std::vector<std::unique_ptr<RaceWindow>> goneRace_;
    std::vector<std::unique_ptr<ResultsWindow>> goneResults_;
    WaitableTimer timer1_;
    HWND posted_; // a message-only window that runs the posted tasks and the modal loops' timer
    ModalLoops modalLoops_;
    std::deque<std::function<void()>> tasks_;
    bool ended_ = false;
    int status_ = 0;
};

} // namespace ui::win32
