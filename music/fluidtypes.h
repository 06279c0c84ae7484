// FluidSynth's handle types by name alone, for headers that pass them on without calling it.
#pragma once

// The same declarations as FluidSynth's own types.h, which may come before or after these.
extern "C" {
typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_player_t fluid_player_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;
}
