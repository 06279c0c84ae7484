// Writes the fuzzer's seed corpus: small pieces of our own, built as the tests build theirs.
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using music::testing::Bytes;
using music::testing::Smf;
using music::testing::Track;

// Builds seven MIDI files in memory and writes each as NAME.mid into the folder given as the
// single argument, which is created first along with any missing parents. Any other number of
// arguments ends with status 2 before a folder or file is made. The tracks conductor, lead and
// drums go into two seeds that differ by one inserted chunk.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // The key is let go at tick 240, but controller 64, the sustain pedal, stays down until the
    // track ends at tick 1200, so the note outlasts its release.
    Track pedalled;
    pedalled.Event(0, {0xC0, 0}).Event(0, {0xB0, 64, 127}).Event(0, {0x90, 60, 127});
    pedalled.Event(240, {0x80, 60, 0}).End(960);

    Track running; // running status across a meta and a sysex event
    running.Event(0, {0x90, 60, 100}).Event(10, {62, 100}).Event(0, {0xFF, 0x01, 0x02, 'h', 'i'});
    running.Event(10, {64, 100}).Event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7});
    running.Event(460, {0x80, 60, 0}).End(20);

    Track conductor;
    conductor.Event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})
        .Event(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    conductor.Event(240, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).End();
    Track lead;
    lead.Event(0, {0xC0, 80}).Event(100, {0x90, 72, 90}).Event(0, {0xE0, 0, 64});
    lead.Event(400, {0x80, 72, 0}).End(100);
    Track drums;
    drums.Event(240, {0x99, 36, 127}).Event(10, {0x89, 36, 0}).Event(0, {0xD9, 20}).End();
    Bytes withUnknownChunk = Smf(1, 480, {conductor, lead, drums});
    const Bytes unknown = music::testing::Chunk("XYZW", {1, 2, 3});
    // Offset 14 is the eight-byte chunk head plus the six-byte header body, so the unknown chunk
    // lands before the first track while the header still counts three.
    withUnknownChunk.insert(withUnknownChunk.begin() + 14, unknown.begin(), unknown.end());

    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"organ", music::testing::OrganTune(4)},
        {"organ-long", music::testing::OrganTune(16)},
        {"pedalled-piano", Smf(0, 480, {pedalled})},
        {"running-status", Smf(0, 96, {running})},
        {"three-tracks", Smf(1, 480, {conductor, lead, drums})},
        {"unknown-chunk", withUnknownChunk},
        {"no-end-of-track",
         Smf(0, 480, {Track().Event(0, {0x90, 60, 1}).Event(960, {0x80, 60, 0})})},
    };
    for (const auto& [name, bytes] : seeds) {
        music::testing::WriteFile(dir / (name + ".mid"), bytes);
    }
    return 0;
}
