// The command texts the game sends and their recognition.
#pragma once

#include <optional>
#include <string_view>

namespace music {

inline constexpr std::string_view kOpenCommand = "open f1.mid type sequencer alias mididata";
inline constexpr std::string_view kPlayCommand = "play mididata";
inline constexpr std::string_view kStopCommand = "stop mididata";
inline constexpr std::string_view kCloseCommand = "close mididata";

enum class Command { Open, Play, Stop, Close };

// Only the exact texts above are understood; anything else, even a near miss, is not a command.
std::optional<Command> ParseCommand(std::string_view text);

// Results of our own command layer. The game ignores them; they tell tests why a command failed.
enum CommandError : int {
    kUnrecognisedCommand = 1,
    kAliasInUse = 2,
    kAliasNotOpen = 3,
    kNoDevice = 4, // the layer could not start at all
    kBusy = 5,     // too many commands waiting; nothing changed
};

} // namespace music
