// FluidSynth, loaded when the music first needs it instead of with the program: the library and
// the forty others it brings would add some milliseconds before the race window's first frame.
#pragma once

#include <fluidsynth.h>

namespace music {

// The FluidSynth functions the layer uses.
struct FluidLibrary {
    decltype(&::new_fluid_settings) new_fluid_settings;
    decltype(&::delete_fluid_settings) delete_fluid_settings;
    decltype(&::fluid_settings_setint) fluid_settings_setint;
    decltype(&::fluid_settings_setstr) fluid_settings_setstr;
    decltype(&::new_fluid_synth) new_fluid_synth;
    decltype(&::delete_fluid_synth) delete_fluid_synth;
    decltype(&::fluid_synth_all_sounds_off) fluid_synth_all_sounds_off;
    decltype(&::fluid_synth_system_reset) fluid_synth_system_reset;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload;
    decltype(&::fluid_synth_add_sfloader) fluid_synth_add_sfloader;
    decltype(&::new_fluid_defsfloader) new_fluid_defsfloader;
    decltype(&::fluid_sfloader_set_callbacks) fluid_sfloader_set_callbacks;
    decltype(&::new_fluid_player) new_fluid_player;
    decltype(&::delete_fluid_player) delete_fluid_player;
    decltype(&::fluid_player_add_mem) fluid_player_add_mem;
    decltype(&::fluid_player_set_loop) fluid_player_set_loop;
    decltype(&::fluid_player_play) fluid_player_play;
    decltype(&::fluid_player_stop) fluid_player_stop;
    decltype(&::fluid_player_get_status) fluid_player_get_status;
    decltype(&::fluid_player_get_current_tick) fluid_player_get_current_tick;
    decltype(&::new_fluid_audio_driver) new_fluid_audio_driver;
    decltype(&::delete_fluid_audio_driver) delete_fluid_audio_driver;
    decltype(&::fluid_set_log_function) fluid_set_log_function;
};

// Loads FluidSynth once, with its messages switched off (see quietlibs.h); null when it cannot
// be loaded, and then the music stays silent. Safe from any thread.
const FluidLibrary* Fluid();

} // namespace music
