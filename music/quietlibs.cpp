// Keeps FluidSynth and libasound from printing anything.
#include "quietlibs.h"

#include <alsa/asoundlib.h>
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
    });
}

} // namespace music
