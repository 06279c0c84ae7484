// The four music commands in the page: answered by the alias rules, played by the page's synth.
#include "ui/web/webcommands.h"

#include "music/commandtext.h"

#include <emscripten/emscripten.h>

// Every text goes to the page first, so that a test can record what the game sent.
EM_JS(void, js_command_sent, (const char* text, int length),
      { Module.vork.commandSent(UTF8ToString(text, length)); });
EM_JS(void, js_music_work, (int command, double open), { Module.vork.musicWork(command, open); });

namespace ui::web {

int WebCommands::Send(std::string_view command) {
    js_command_sent(command.data(), static_cast<int>(command.size()));
    const std::optional<music::Command> parsed = music::ParseCommand(command);
    if (!parsed) {
        return music::kUnrecognisedCommand;
    }
    const music::AliasRules::Answer answer = rules_.Take(*parsed);
    if (answer.work) {
        js_music_work(static_cast<int>(answer.work->command),
                      static_cast<double>(answer.work->open));
    }
    return answer.result;
}

} // namespace ui::web
