// FluidSynth, loaded when the music first needs it instead of with the program: the library and
// the forty others it brings would add some milliseconds before the race window's first frame.
#pragma once

#include <fluidsynth.h>

namespace music {

// The FluidSynth functions the layer uses, each a member of FluidLibrary by its own name.
#define VORK_FLUID_FUNCTIONS(X)                                                                    \
    X(new_fluid_settings)                                                                          \
    X(delete_fluid_settings)                                                                       \
    X(fluid_settings_setint)                                                                       \
    X(fluid_settings_setstr)                                                                       \
    X(new_fluid_synth)                                                                             \
    X(delete_fluid_synth)                                                                          \
    X(fluid_synth_all_sounds_off)                                                                  \
    X(fluid_synth_system_reset)                                                                    \
    X(fluid_synth_write_float)                                                                     \
    X(fluid_synth_process)                                                                         \
    X(fluid_synth_sfload)                                                                          \
    X(fluid_synth_add_sfloader)                                                                    \
    X(new_fluid_defsfloader)                                                                       \
    X(fluid_sfloader_set_callbacks)                                                                \
    X(new_fluid_player)                                                                            \
    X(delete_fluid_player)                                                                         \
    X(fluid_player_add_mem)                                                                        \
    X(fluid_player_set_loop)                                                                       \
    X(fluid_player_play)                                                                           \
    X(fluid_player_stop)                                                                           \
    X(fluid_player_get_status)                                                                     \
    X(fluid_player_get_current_tick)                                                               \
    X(new_fluid_audio_driver2)                                                                     \
    X(delete_fluid_audio_driver)                                                                   \
    X(fluid_set_log_function)

struct FluidLibrary {
#define VORK_FLUID_MEMBER(name) decltype(&::name) name;
    VORK_FLUID_FUNCTIONS(VORK_FLUID_MEMBER)
#undef VORK_FLUID_MEMBER
};

// Loads FluidSynth once, with its and libasound's messages switched off; null when it cannot
// be loaded, and then the music stays silent. Safe from any thread.
const FluidLibrary* Fluid();

} // namespace music
