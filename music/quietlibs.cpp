// Keeps FluidSynth, libasound and libpulse from printing anything.
#include "music/quietlibs.h"

#include "music/fluidlibrary.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace music {
namespace {

void IgnoreFluidMessage(int, const char*, void*) {}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

} // namespace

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

void SilenceFluidSynth(const FluidLibrary& fluid) {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
        fluid.fluid_set_log_function(level, IgnoreFluidMessage, nullptr);
    }
    // FluidSynth brought libasound with it; it is not linked to the program.
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        using SetHandler = int (*)(snd_lib_error_handler_t);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(IgnoreAlsaMessage);
        }
        ::dlclose(alsa); // FluidSynth keeps it loaded
    }
}

} // namespace music
