// The four music commands in the page: answered by the alias rules, played by the page's synth.
#include "ui/web/webcommands.h"

#include "music/commandtext.h"
#include "music/midifile.h"

namespace ui::web {

int WebCommands::Send(std::string_view command) {
    const std::optional<music::Command> parsed = music::ParseCommand(command);
    if (!parsed) {
        return music::kUnrecognisedCommand;
    }
    const music::AliasRules::Answer answer = rules_.Take(*parsed);
    if (answer.work) {
        page_.MusicWork(static_cast<int>(answer.work->command),
                        static_cast<double>(answer.work->open));
    }
    return answer.result;
}

void WebCommands::TakePiece(std::vector<unsigned char> bytes) {
    piece_.reset();
    if (bytes.size() <= music::kMaxMidiFileBytes) {
        piece_ = music::CleanMidi(bytes);
    }
}

} // namespace ui::web
