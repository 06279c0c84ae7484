// Keeps FluidSynth, libasound and libpulse from printing anything.
#pragma once

namespace music {

// Every failure of the music is silent, so the libraries' own messages are switched off for the
// whole process. Safe to call any number of times; the first call sets an environment variable,
// so a program makes it before it starts other threads.
void SilenceAudioLibraries();

} // namespace music
