// The four music commands in the page: answered by the alias rules, played by the page's synth.
#pragma once

#include "music/aliasrules.h"
#include "music/commandlayer.h"

#include <cstdint>

namespace ui::web {

// Answers every command at once, as the desktops' layers do, and hands the work it leaves to
// music.js, which plays f1.mid on a SoundFont synth once the browser lets the page sound.
class WebCommands : public music::CommandLayer {
public:
    int Send(std::string_view command) override;

    // music.js could not open the piece of that open (no file, not MIDI, no synth).
    void OpenFailed(std::uint64_t open) { rules_.OpenFailed(open); }

private:
    music::AliasRules rules_;
};

} // namespace ui::web
