// Keeps FluidSynth, libasound and libpulse from printing anything.
#pragma once

namespace music {

struct FluidLibrary;

// Every failure of the music is silent, so the libraries' own messages are switched off for the
// whole process. Safe to call any number of times; the first call sets an environment variable,
// so a program makes it before it starts other threads. FluidSynth and libasound are silenced
// as Fluid() loads them (see fluidlibrary.h).
void SilenceAudioLibraries();

// FluidSynth's log, and libasound's error printing, which FluidSynth's ALSA driver would set off.
void SilenceFluidSynth(const FluidLibrary& fluid);

} // namespace music
