// A command layer that remembers every command sent to it, for the window tests.
#pragma once

#include "music/commandlayer.h"

#include <functional>
#include <string>
#include <vector>

namespace ui::testing {

class RecordingCommands : public music::CommandLayer {
public:
    // Shared with the test, which keeps reading it after the program has taken the layer.
    explicit RecordingCommands(std::vector<std::string>& log) : log_(log) {}

    int Send(std::string_view command) override {
        log_.emplace_back(command);
        if (onSend) {
            onSend(command);
        }
        return 0;
    }

    std::function<void(std::string_view)> onSend;

private:
    std::vector<std::string>& log_;
};

inline const std::string Open = "open f1.mid type sequencer alias mididata";
inline const std::string Play = "play mididata";
inline const std::string Stop = "stop mididata";
inline const std::string Close = "close mididata";

} // namespace ui::testing
