// The command layer over FluidSynth: one MIDI sequencer under the alias the game uses.
#pragma once

#include "music/commandlayer.h"
#include "music/piececache.h"
#include "music/soundfont.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace music {

struct FluidLibrary;
class FluidSession;
class MusicWorker;

struct FluidOptions {
    // Relative names are looked up in the process's current directory at each open.
    std::filesystem::path file = "f1.mid";
    // The first that loads is used; the search is tried again at an open while none has.
    std::vector<std::filesystem::path> soundFonts = DefaultSoundFonts();
    // FluidSynth audio drivers tried in order at open. Empty: no device at all, and the music
    // advances only when a test renders it (tests must not depend on a sound server).
    std::vector<std::string> audioDrivers = {"pulseaudio", "alsa"};
    // After no driver could be started, opens fail at once for this long instead of knocking
    // on the audio server 64 times a second. A device lost while a piece is open (the server
    // gone, the stream broken) is tried for again at once, then this often, by the worker.
    std::chrono::milliseconds deviceRetryDelay{2000};
    // A closed piece is silenced at once; its stream and player are let go of this much later
    // (or before the next command): taking the stream down costs the audio server and this
    // process tens of milliseconds, and a close comes just as the caller draws something new.
    std::chrono::milliseconds releaseDelay{250};
    // Seams for tests: FluidSynth's functions (null: the library, loaded when first needed),
    // and the read of the music file (null: a bounded read).
    const FluidLibrary* library = nullptr;
    FileReader readFile;
};

// Commands are checked and answered on the caller's thread at once; their work (reading the
// file, loading the SoundFont, taking and releasing the audio device) runs in order on a
// worker thread. An open whose work fails leaves the alias closed again, silently; one that
// found nothing to play makes the opens of the next fifth of a second fail on the caller's
// thread, without the worker, until a stop or close.
class FluidCommandLayer : public CommandLayer {
public:
    explicit FluidCommandLayer(FluidOptions options);
    ~FluidCommandLayer() override;
    FluidCommandLayer(const FluidCommandLayer&) = delete;
    FluidCommandLayer& operator=(const FluidCommandLayer&) = delete;

    int Send(std::string_view command) override;

protected:
    // For probes: runs `probe` on the worker once every command sent before has taken effect.
    void OnWorker(std::function<void(FluidSession&)> probe);
    std::uint64_t WorkerWakeups();

private:
    std::shared_ptr<MusicWorker> worker_;
};

} // namespace music
