// The game's background music: the four fixed commands it sends.
#pragma once

#include "music/commandlayer.h"

namespace music {

// The four fixed commands of the game. Every result is handed back only so that callers may
// ignore it; the channel keeps no state of its own.
class MusicChannel {
public:
    explicit MusicChannel(CommandLayer& commands);

    int Open();  // "open f1.mid type sequencer alias mididata"
    int Play();  // "play mididata"
    int Stop();  // "stop mididata"
    int Close(); // "close mididata"

private:
    CommandLayer& commands_;
};

} // namespace music
