// Keeps FluidSynth, libasound and libpulse from printing anything.
#include "quietlibs.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <fluidsynth.h>
#include <mutex>

namespace music {
namespace {

void IgnoreFluidMessage(int, const char*, void*) {}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void SilenceAudioLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, IgnoreFluidMessage, nullptr);
        }
        snd_lib_error_set_handler(IgnoreAlsaMessage);
        // libpulse has no public switch for its messages, only its environment: they go to the
        // system log instead of standard error, unless the user sent them somewhere already.
        if (!std::getenv("PULSE_LOG_JOURNAL") && !std::getenv("PULSE_LOG_FILE")) {
            ::setenv("PULSE_LOG_SYSLOG", "1", 0);
        }
    });
}

} // namespace music
