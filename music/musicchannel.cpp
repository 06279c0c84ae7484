// The game's background music: the four fixed commands it sends.
#include "music/musicchannel.h"

#include "music/commandtext.h"

namespace music {

MusicChannel::MusicChannel(CommandLayer& commands) : commands_(commands) {}

int MusicChannel::Open() {
    return commands_.Send(kOpenCommand);
}
int MusicChannel::Play() {
    return commands_.Send(kPlayCommand);
}
int MusicChannel::Stop() {
    return commands_.Send(kStopCommand);
}
int MusicChannel::Close() {
    return commands_.Send(kCloseCommand);
}

} // namespace music
