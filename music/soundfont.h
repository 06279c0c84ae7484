// Where the General MIDI SoundFont is found, and a load of it that can be abandoned part way.
#pragma once

#include "music/fluidtypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace music {

struct FluidLibrary;

// The system's General MIDI default, in Debian's order.
std::vector<std::filesystem::path> DefaultSoundFonts();

// SoundFont file access for one synth that fails every read once cancelled, so that a load
// under way (tens to hundreds of milliseconds) ends at once when the layer goes away.
class CancellableSoundFonts {
public:
    CancellableSoundFonts();
    ~CancellableSoundFonts();
    CancellableSoundFonts(const CancellableSoundFonts&) = delete;
    CancellableSoundFonts& operator=(const CancellableSoundFonts&) = delete;

    // Gives the synth a loader that reads through us; call once, before Load.
    void Install(const FluidLibrary& fluid, fluid_synth_t* synth, fluid_settings_t* settings);
    // The SoundFont's id in the synth, or -1. Later sample loads go through us as well.
    int Load(const FluidLibrary& fluid, fluid_synth_t* synth, const std::filesystem::path& path);
    // From any thread: every read from now on fails.
    void Cancel();
    bool Cancelled() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::uint64_t token_;
};

} // namespace music
