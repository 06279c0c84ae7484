// libFuzzer target for the music file's cleaner: whatever the bytes, no fault, and what it gives
// is itself a clean piece of a sound length.
#include "music/midifile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "cleaner property broken: %s\n", what);
    std::abort(); // libFuzzer keeps the input that did it
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto clean = music::CleanMidi(std::span<const unsigned char>(data, size));
    if (!clean) {
        return 0;
    }
    const auto& c = *clean;
    // One track of format 0, its chunk filling the rest of the file exactly.
    if (c.size() < 22 || c[8] != 0 || c[9] != 0 || c[10] != 0 || c[11] != 1) {
        Broken("not a single-track file of format 0");
    }
    const std::size_t trackLength =
        (std::size_t{c[18]} << 24) | (std::size_t{c[19]} << 16) | (std::size_t{c[20]} << 8) | c[21];
    if (trackLength != c.size() - 22) {
        Broken("the track's length does not match the file");
    }
    const auto again = music::CleanMidi(c);
    if (!again || *again != c) {
        Broken("cleaning the cleaned piece changed it");
    }
    const double seconds = music::CleanMidiSeconds(c);
    if (!std::isfinite(seconds) || seconds < 0.1) {
        Broken("the cleaned piece is not long enough to loop");
    }
    return 0;
}
