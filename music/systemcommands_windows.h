// The command layer on Windows: the four command strings go to winmm on a thread of their own.
#pragma once

#include "music/commandlayer.h"

#include <functional>
#include <memory>
#include <string_view>

namespace music {

// What a command string costs winmm: an open reads the whole file before it answers (hundreds
// of milliseconds for a large one). Given the text, terminated; answers winmm's error code.
using MciSend = std::function<unsigned(const char* command)>;

// mciSendStringA of winmm.dll, looked up when the first command goes: a system without winmm
// runs the game silently. No result text and no notification window.
MciSend WinmmSend();

// Each command is answered at once on the caller's thread by the alias's rules, and its text
// goes to `send` in the order the commands came, on a thread of the layer's own, so that the
// caller never waits for winmm. An open that winmm refuses leaves the alias closed again; plays
// that change nothing (the piece goes on) are not sent again.
class MciCommandLayer final : public CommandLayer {
public:
    explicit MciCommandLayer(MciSend send = WinmmSend());
    // Lets the commands still waiting go out (the last stop and close), for a little while.
    ~MciCommandLayer() override;
    MciCommandLayer(const MciCommandLayer&) = delete;
    MciCommandLayer& operator=(const MciCommandLayer&) = delete;

    int Send(std::string_view command) noexcept override;

    // Returns once every command sent before has been through `send`.
    void WaitUntilSent();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace music
