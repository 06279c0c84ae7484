// The program as a whole: the shared race variables, the music, the two windows and every end.
#pragma once

#include "commandlayer.h"
#include "musicchannel.h"
#include "racestate.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace ui {

class Form1;
class Form2;

// Owns what lives for the whole run and decides when the run is over. The program ends only
// from the event loop: when no window is loaded, when the quit button asks for it, or after a
// run-time error has been reported.
class Program : public QObject {
    Q_OBJECT
public:
    using ErrorReporter = std::function<void(const QString& message)>;

    // Loads the race window and shows it; the race starts with its first tick.
    explicit Program(std::unique_ptr<music::CommandLayer> commands,
                     ErrorReporter reportError = ShowErrorBox);
    ~Program() override;

    static void ShowErrorBox(const QString& message);
    // The words of the report for an error that ended the program.
    static QString ErrorMessage(const std::exception* error);

    race::RaceState& State() { return state_; } // the shared race variables
    music::MusicChannel& Music() { return music_; }
    const QIcon& Icon() const { return icon_; }

    Form1* RaceWindow() const;
    Form2* ResultsWindow() const;

    // Builds the results window, unloaded and unseen, if it is not there yet.
    void PrepareResultsWindow();
    // Loads the results window if it is not loaded yet, then shows it without blocking.
    void ShowResultsWindow();
    // A window has run its unload handler and is gone.
    void WindowUnloaded(QObject* window);
    // Stops at once: no handler runs after this one.
    void EndProgram(int status);
    bool HasEnded() const { return ended_; }
    int ExitStatus() const { return exitStatus_; }

    // Runs an event handler to its end. An error escaping it never reaches the event loop: it is
    // reported, and the program ends with status 1.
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

private:
    void Fail(const std::exception* error) noexcept;
    void EndIfNoWindowIsLoaded();

    race::RaceState state_;
    std::unique_ptr<music::CommandLayer> commands_;
    music::MusicChannel music_;
    ErrorReporter reportError_;
    QIcon icon_;
    QPointer<Form1> form1_;
    QPointer<Form2> form2_;
    bool ended_ = false;
    int exitStatus_ = 0;
};

} // namespace ui
