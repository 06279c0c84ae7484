// The alias's life as the four commands see it.
#include "music/aliasrules.h"

namespace music {

// Settles each command against two flags and stamps its work with the open count, by which
// OpenFailed knows a stale failure.
AliasRules::Answer AliasRules::Take(Command command) {
    if (command == Command::Open) {
        if (open_) {
            return {kAliasInUse, std::nullopt};
        }
        open_ = true;
        // Close leaves this set; without the reset, a reopened piece's first play would leave no
        // work.
        playAsked_ = false;
        return {0, Work{Command::Open, ++opens_}};
    }
    if (!open_) {
        return {kAliasNotOpen, std::nullopt};
    }
    switch (command) {
    case Command::Play:
        if (playAsked_) {
            return {0, std::nullopt};
        }
        playAsked_ = true;
        break;
    case Command::Stop:
        playAsked_ = false;
        break;
    case Command::Close:
        open_ = false;
        break;
    case Command::Open:
        break;
    }
    return {0, Work{command, opens_}};
}

void AliasRules::OpenFailed(std::uint64_t open) {
    // Open 1, close, open 2: a late failure of 1 changes nothing.
    if (open == opens_) {
        open_ = false;
    }
}

} // namespace music
