// The command layer of this platform: FluidSynth through PulseAudio or ALSA.
#include "music/fluidcommands.h"
#include "music/systemcommands.h"

namespace music {

std::unique_ptr<CommandLayer> MakeSystemCommandLayer() {
    return std::make_unique<FluidCommandLayer>(FluidOptions{});
}

} // namespace music
