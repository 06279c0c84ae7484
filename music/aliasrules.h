// The alias's life as the four commands see it: each command's answer, given at once, and the
// work it leaves for the player. No sound and no thread in it.
#pragma once

#include "music/commandtext.h"

#include <cstdint>
#include <optional>

namespace music {

// What a command leaves for the player to do. `open` tells which open the work belongs to, so
// that the player can drop work meant for a piece it no longer holds.
struct Work {
    Command command;
    std::uint64_t open;
};

class AliasRules {
public:
    struct Answer {
        int result = 0; // 0, kAliasInUse or kAliasNotOpen
        std::optional<Work> work;
    };

    // Closed at start. Open on an open alias fails; play, stop and close on a closed one fail;
    // close frees it for a later open. Every play until a stop is answered as the first was,
    // and leaves no work: the piece goes on, it does not restart.
    Answer Take(Command command);

    // The player could not open the piece of `open`: the alias is free again, unless a close
    // and a newer open came in the meantime, for the newer open holds it now.
    void OpenFailed(std::uint64_t open);

    bool Open() const { return open_; }

private:
    bool open_ = false;
    bool playAsked_ = false; // a play went out since the last open or stop
    std::uint64_t opens_ = 0;
};

} // namespace music
