// FluidSynth, loaded when the music first needs it.
#include "fluidlibrary.h"

#include "quietlibs.h"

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
    VORK_RESOLVE(new_fluid_settings)
    VORK_RESOLVE(delete_fluid_settings)
    VORK_RESOLVE(fluid_settings_setint)
    VORK_RESOLVE(fluid_settings_setstr)
    VORK_RESOLVE(new_fluid_synth)
    VORK_RESOLVE(delete_fluid_synth)
    VORK_RESOLVE(fluid_synth_all_sounds_off)
    VORK_RESOLVE(fluid_synth_system_reset)
    VORK_RESOLVE(fluid_synth_write_float)
    VORK_RESOLVE(fluid_synth_sfload)
    VORK_RESOLVE(fluid_synth_add_sfloader)
    VORK_RESOLVE(new_fluid_defsfloader)
    VORK_RESOLVE(fluid_sfloader_set_callbacks)
    VORK_RESOLVE(new_fluid_player)
    VORK_RESOLVE(delete_fluid_player)
    VORK_RESOLVE(fluid_player_add_mem)
    VORK_RESOLVE(fluid_player_set_loop)
    VORK_RESOLVE(fluid_player_play)
    VORK_RESOLVE(fluid_player_stop)
    VORK_RESOLVE(fluid_player_get_status)
    VORK_RESOLVE(fluid_player_get_current_tick)
    VORK_RESOLVE(new_fluid_audio_driver)
    VORK_RESOLVE(delete_fluid_audio_driver)
    VORK_RESOLVE(fluid_set_log_function)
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
