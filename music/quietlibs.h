// Keeps FluidSynth and libasound from printing anything.
#pragma once

namespace music {

// Every failure of the music is silent, so the libraries' own messages are switched off for the
// whole process. Safe to call from any thread, any number of times.
void SilenceAudioLibraries();

} // namespace music
