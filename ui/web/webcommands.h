// The four music commands in the page: answered by the alias rules, played by the page's synth.
#pragma once

#include "music/aliasrules.h"
#include "music/commandlayer.h"
#include "ui/web/page.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ui::web {

// Answers every command at once, as the desktops' layers do, and hands the work it leaves to
// music.js, which plays f1.mid on a SoundFont synth once the browser lets the page sound.
class WebCommands : public music::CommandLayer {
public:
    explicit WebCommands(Page& page) : page_(page) {}

    int Send(std::string_view command) override;

    // music.js could not open the piece of that open (no piece, no synth).
    void OpenFailed(std::uint64_t open) { rules_.OpenFailed(open); }

    // f1.mid's bytes as the page fetched them, checked and cleaned by the desktops' reader:
    // the piece the synth is handed, or nothing for a file that is not one.
    void TakePiece(std::vector<unsigned char> bytes);
    const std::optional<std::vector<unsigned char>>& Piece() const { return piece_; }

private:
    Page& page_;
    music::AliasRules rules_;
    std::optional<std::vector<unsigned char>> piece_;
};

} // namespace ui::web
