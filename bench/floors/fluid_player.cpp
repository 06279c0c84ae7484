// A floor for the benchmarks: FluidSynth's own MIDI player, looping a file on the audio server.
#include "bench/floors/referenceplayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Usage: fluid-player SOUNDFONT MIDIFILE SECONDS
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fluid-player SOUNDFONT MIDIFILE SECONDS\n");
        return 2;
    }
    const bench::ReferencePlayer player({argv[1]}, argv[2]);
    if (!player.SoundFontLoaded()) {
        std::fprintf(stderr, "fluid-player: cannot load %s\n", argv[1]);
        return 1;
    }
    if (!player.HasDevice()) { // a floor that plays nothing would flatter the game
        std::fprintf(stderr, "fluid-player: no audio device\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[3])));
    return 0;
}
