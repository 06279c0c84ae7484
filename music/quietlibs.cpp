// Keeps libpulse from printing anything.
#include "music/quietlibs.h"

#include <cstdlib>
#include <mutex>

namespace music {

void SilenceAudioLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libpulse has no public switch for its messages, only its environment: they go to the
        // system log instead of standard error, unless the user sent them somewhere already.
        if (!std::getenv("PULSE_LOG_JOURNAL") && !std::getenv("PULSE_LOG_FILE")) {
            ::setenv("PULSE_LOG_SYSLOG", "1", 0);
        }
    });
}

} // namespace music
