// Keeps FluidSynth, libasound and libpulse from printing anything.
#pragma once

namespace music {

struct FluidLibrary;

// Every failure of the music is silent, so the libraries' own messages are switched off for the
// whole process. Safe to call any number of times; the first call sets an environment variable,
// so a program makes it before it starts other threads. FluidSynth is silenced as it is loaded
// (see fluidlibrary.h), or here if the program was linked with it.
void SilenceAudioLibraries();

// FluidSynth's log, and libasound's error printing, which FluidSynth's ALSA driver would set off.
void SilenceFluidSynth(const FluidLibrary& fluid);

} // namespace music
