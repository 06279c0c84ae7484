// The command layer of the platform the game runs on.
#pragma once

#include "music/commandlayer.h"

#include <memory>

namespace music {

// FluidSynth through the audio server here; the multimedia command strings of winmm on Windows.
std::unique_ptr<CommandLayer> MakeSystemCommandLayer();

} // namespace music
