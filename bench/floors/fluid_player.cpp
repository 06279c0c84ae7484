// A floor for the benchmarks: FluidSynth's own MIDI player, looping a file on the audio server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fluidsynth.h>
#include <thread>

// Usage: fluid-player SOUNDFONT MIDIFILE SECONDS
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fluid-player SOUNDFONT MIDIFILE SECONDS\n");
        return 2;
    }
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setstr(settings, "audio.driver", "pulseaudio");
    // The synth as the game sets it up, so that only the channel's own work tells them apart.
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "audio.period-size", 1024);
    fluid_settings_setint(settings, "audio.periods", 2);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, argv[1], 1) == FLUID_FAILED) {
        std::fprintf(stderr, "fluid-player: cannot load %s\n", argv[1]);
        return 1;
    }
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add(player, argv[2]);
    fluid_player_set_loop(player, -1);
    fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth);
    fluid_player_play(player);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
    fluid_player_stop(player);
    delete_fluid_audio_driver(driver);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
