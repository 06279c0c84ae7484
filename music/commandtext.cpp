// The command texts the game sends and their recognition.
#include "music/commandtext.h"

namespace music {

std::optional<Command> ParseCommand(std::string_view text) {
    if (text == kOpenCommand) {
        return Command::Open;
    }
    if (text == kPlayCommand) {
        return Command::Play;
    }
    if (text == kStopCommand) {
        return Command::Stop;
    }
    if (text == kCloseCommand) {
        return Command::Close;
    }
    return std::nullopt;
}

} // namespace music
