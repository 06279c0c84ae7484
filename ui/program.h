// The program's flow, the same for every front end: start, the hand-over, every way to end.
#pragma once

#include "music/commandlayer.h"
#include "music/musicchannel.h"
#include "race/racestate.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/lifecycle.h"
#include "ui/windowsystem.h"

#include <cstdint>
#include <exception>
#include <string>

namespace ui {

// Owns what lives for the whole run (the race variables, the music channel, both windows'
// handlers) and decides when the run is over. A front end passes its events to the entries
// below and does what the flow asks of its WindowSystem; it decides nothing itself.
//
// Every entry runs to its end inside one guard: it does nothing once the program has ended or
// while its window is not loaded, and an error escaping it is reported and ends the program
// with status 1.
class Program : private Lifecycle {
public:
    Program(WindowSystem& windows, music::CommandLayer& commands);

    // Loads the race window (its load handler centres it and starts its timer), then shows it.
    // A front end checks HasEnded() afterwards: an error in the load ends the program before
    // its event loop runs.
    void Start();

    void Form1_Form_KeyPress(std::int16_t KeyAscii); // a typed character
    void Form1_Timer1_Timer();                       // a tick of the race window's timer
    void Form1_Close();                              // its close box or window menu
    void Form1_FirstFrame();                         // its first frame is on screen
    void Form1_OuterSizeChanged();                   // the window system tells a new frame size

    void Form2_Command2_Click(); // the quit button "終了"
    void Form2_Close();          // the results window's close box or window menu

    bool HasEnded() const { return ended_; }
    int ExitStatus() const { return exitStatus_; }
    bool IsLoaded(Window window) const override { return StatusOf(window).loaded; }

    // For tests and benchmarks, which set up a race's state; front ends need neither.
    race::RaceState& State() { return state_; }
    race::Sprites& Sprites() { return form1_.Sprites(); }

    // The words of the report for an error that ended the program.
    static std::string ErrorMessage(const std::exception* error);

private:
    struct WindowStatus {
        bool made = false;
        bool loaded = false;
    };

    void Show(Window window) override;
    void Unload(Window window) override;
    void EndProgram(int status) override;

    void Load(Window window);
    void MakeResultsWindowAhead();
    void EndIfNoWindowIsLoaded();
    void Fail(const std::exception* error) noexcept;

    WindowStatus& StatusOf(Window window) { return status_[static_cast<int>(window)]; }
    const WindowStatus& StatusOf(Window window) const { return status_[static_cast<int>(window)]; }

    template <typename Handler> void Guard(Handler&& handler) noexcept {
        if (ended_) {
            return;
        }
        try {
            handler();
        } catch (const std::exception& error) {
            Fail(&error);
        } catch (...) {
            Fail(nullptr);
        }
    }
    // The same, for an event of a window: dropped unless that window is loaded.
    template <typename Handler> void Guard(Window window, Handler&& handler) noexcept {
        if (StatusOf(window).loaded) {
            Guard(std::forward<Handler>(handler));
        }
    }

    WindowSystem& windows_;
    race::RaceState state_;
    music::MusicChannel music_;
    Form1 form1_;
    Form2 form2_;
    WindowStatus status_[2];
    bool resultsWindowAsked_ = false;
    bool ended_ = false;
    int exitStatus_ = 0;
};

} // namespace ui
