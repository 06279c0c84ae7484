// The command layer over FluidSynth: one MIDI sequencer under the alias the game uses.
#pragma once

#include "commandlayer.h"
#include "soundfont.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace music {

struct FluidOptions {
    // Relative names are looked up in the process's current directory at each open.
    std::filesystem::path file = "f1.mid";
    // The first that loads is used; the search is tried again at an open while none has.
    std::vector<std::filesystem::path> soundFonts = DefaultSoundFonts();
    // FluidSynth audio drivers tried in order at open. Empty: no device at all, and the music
    // advances only through Render (for tests, which must not depend on a sound server).
    std::vector<std::string> audioDrivers = {"pulseaudio", "alsa"};
    // After no driver could be started, opens fail at once for this long instead of knocking
    // on the audio server 64 times a second.
    std::chrono::milliseconds deviceRetryDelay{2000};
};

// Commands are checked and answered on the caller's thread at once; their work (reading the
// file, loading the SoundFont, taking and releasing the audio device) runs in order on a
// worker thread. An open whose work fails leaves the alias closed again, silently.
class FluidCommandLayer final : public CommandLayer {
public:
    explicit FluidCommandLayer(FluidOptions options);
    ~FluidCommandLayer() override;
    FluidCommandLayer(const FluidCommandLayer&) = delete;
    FluidCommandLayer& operator=(const FluidCommandLayer&) = delete;

    int Send(std::string_view command) override;

    // What the worker holds once every command sent before has taken effect.
    struct Snapshot {
        bool soundFont = false; // a SoundFont is loaded
        bool open = false;      // a piece is open under the alias
        bool device = false;    // an audio driver is running
        bool playing = false;
        int tick = 0; // position in the piece
    };
    Snapshot Inspect();

    // Without audio drivers: renders that many interleaved stereo frames, after every command
    // sent before has taken effect. With a driver running it renders nothing.
    std::vector<float> Render(std::size_t frames);

    class Worker;

private:
    std::shared_ptr<Worker> worker_;
};

} // namespace music
