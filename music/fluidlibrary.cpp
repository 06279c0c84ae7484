// FluidSynth, loaded when the music first needs it.
#include "music/fluidlibrary.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

namespace music {
namespace {

// The soname of Debian 12's libfluidsynth3, the version the headers come from.
constexpr const char* kLibrary = "libfluidsynth.so.3";

void IgnoreFluidMessage(int, const char*, void*) {}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Every failure of the music is silent: FluidSynth's log, and libasound's error printing, which
// FluidSynth's ALSA driver would set off, are switched off as the library comes in.
void Silence(const FluidLibrary& fluid) {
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

template <typename Function> bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const FluidLibrary* Load() {
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static FluidLibrary fluid;
#define VORK_RESOLVE(name)                                                                         \
    if (!Resolve(library, #name, fluid.name)) {                                                    \
        return nullptr;                                                                            \
    }
    VORK_FLUID_FUNCTIONS(VORK_RESOLVE)
#undef VORK_RESOLVE
    Silence(fluid);
    return &fluid;
}

} // namespace

const FluidLibrary* Fluid() {
    static const FluidLibrary* const fluid = Load(); // the library stays loaded for good
    return fluid;
}

} // namespace music
