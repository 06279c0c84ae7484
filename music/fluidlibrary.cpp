// FluidSynth, loaded when the music first needs it.
#include "music/fluidlibrary.h"

#include "music/quietlibs.h"

#include <dlfcn.h>

namespace music {
namespace {

// The soname of Debian 12's libfluidsynth3, the version the headers come from.
constexpr const char* kLibrary = "libfluidsynth.so.3";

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
    SilenceFluidSynth(fluid);
    return &fluid;
}

} // namespace

const FluidLibrary* Fluid() {
    static const FluidLibrary* const fluid = Load(); // the library stays loaded for good
    return fluid;
}

} // namespace music
