// Keeps libpulse from printing anything; FluidSynth and libasound are silenced as Fluid() loads
// them (fluidlibrary.h).
#pragma once

namespace music {

// Every failure of the music is silent, so the sound server's client library keeps its messages
// off standard error for the whole process. Safe to call any number of times; the first call
// sets an environment variable, so a program makes it before it starts other threads.
void SilenceAudioLibraries();

} // namespace music
