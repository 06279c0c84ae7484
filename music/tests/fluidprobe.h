// A look inside the FluidSynth command layer for tests and benchmarks: what the worker holds,
// and the synth's sound rendered to memory. Not part of the game's layer.
#pragma once

#include "music/fluidcommands.h"
#include "music/fluidsession.h"

#include <cstdint>
#include <vector>

namespace music::testing {

class FluidProbe : public FluidCommandLayer {
public:
    using FluidCommandLayer::FluidCommandLayer;

    // What the worker holds once every command sent before has taken effect.
    SessionState Inspect();
    // Without audio drivers: that many interleaved stereo frames, after every command sent
    // before has taken effect. With a driver running it renders nothing.
    std::vector<float> Render(std::size_t frames);
    // How often the worker has woken up so far.
    std::uint64_t Wakeups() { return WorkerWakeups(); }
};

} // namespace music::testing
