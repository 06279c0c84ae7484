// FluidSynth's own MIDI player with the synth set up as the game's: the benchmarks' reference.
#pragma once

#include <filesystem>
#include <fluidsynth.h>
#include <vector>

namespace bench {

// Loops a MIDI file on PulseAudio from construction to destruction. The synth has the game's
// settings (dynamic sample loading, no reverb or chorus, the same buffers), so that only the
// channel's own work tells the two apart.
class ReferencePlayer {
public:
    // Uses the first of `soundFonts` that loads.
    ReferencePlayer(const std::vector<std::filesystem::path>& soundFonts, const char* file) {
        settings_ = new_fluid_settings();
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setstr(settings_, "audio.driver", "pulseaudio");
        fluid_settings_setint(settings_, "audio.period-size", 1024);
        fluid_settings_setint(settings_, "audio.periods", 2);
        synth_ = new_fluid_synth(settings_);
        for (const auto& path : soundFonts) {
            if (fluid_synth_sfload(synth_, path.c_str(), 1) != FLUID_FAILED) {
                loaded_ = true;
                break;
            }
        }
        if (!loaded_) {
            return;
        }
        player_ = new_fluid_player(synth_);
        fluid_player_add(player_, file);
        fluid_player_set_loop(player_, -1);
        driver_ = new_fluid_audio_driver(settings_, synth_);
        fluid_player_play(player_);
    }

    ~ReferencePlayer() {
        if (player_ != nullptr) {
            fluid_player_stop(player_);
        }
        delete_fluid_audio_driver(driver_);
        delete_fluid_player(player_);
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }

    ReferencePlayer(const ReferencePlayer&) = delete;
    ReferencePlayer& operator=(const ReferencePlayer&) = delete;

    bool SoundFontLoaded() const { return loaded_; }
    bool HasDevice() const { return driver_ != nullptr; }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    bool loaded_ = false;
};

} // namespace bench
