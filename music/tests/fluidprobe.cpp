// A look inside the FluidSynth command layer for tests and benchmarks.
#include "music/tests/fluidprobe.h"

namespace music::testing {

SessionState FluidProbe::Inspect() {
    SessionState state;
    OnWorker([&](FluidSession& session) { state = session.State(); });
    return state;
}

std::vector<float> FluidProbe::Render(std::size_t frames) {
    std::vector<float> sound;
    OnWorker([&](FluidSession& session) { sound = session.Render(frames); });
    return sound;
}

} // namespace music::testing
