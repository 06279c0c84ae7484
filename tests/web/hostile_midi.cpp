// Writes the music files the page's tests hand the page in place of f1.mid, each as the desktops'
// reader tests build it (music/tests/midibuilder.h), on the instrument the page's SoundFont keeps
// for f1.mid's first channel.
#include "music/tests/midibuilder.h"

#include <cstdio>
#include <string>

namespace {

using namespace music::testing;

constexpr unsigned char Lead = 81; // f1.mid's first channel, so the page's SoundFont has it

// Two seconds of a held chord: loud from its first note on.
Track Tune(Track start = {}) {
    Track t = std::move(start);
    t.Event(0, {0xC0, Lead});
    t.Event(0, {0x90, 60, 120}).Event(0, {0x90, 67, 120});
    t.Event(1920, {0x80, 60, 0}).Event(0, {0x80, 67, 0});
    return t;
}

// Half a second of the chord, then silence to the piece's end at three seconds: a player that
// begins it again sounds again.
Track ShortNoteThenRest() {
    Track t;
    t.Event(0, {0xC0, Lead});
    t.Event(0, {0x90, 60, 120}).Event(0, {0x90, 67, 120});
    t.Event(480, {0x80, 60, 0}).Event(0, {0x80, 67, 0});
    t.Event(2400, {0xB0, 7, 100});
    return t.End();
}

bool Write(const std::string& folder, const char* name, const Bytes& bytes) {
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hostile-midi FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const Bytes tune = Smf(0, 480, {Tune().End()});
    // The same tune, its note-ons in running status right after a text event: players forgive it.
    Track afterMeta;
    afterMeta.Event(0, {0xC0, Lead}).Event(0, {0x90, 60, 120});
    afterMeta.Event(0, {0xFF, 0x01, 0x01, 'x'}).Event(0, {67, 120});
    afterMeta.Event(1920, {0x80, 60, 0}).Event(0, {0x80, 67, 0}).End();
    Track tempoZero;
    tempoZero.Event(0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00});
    // A track chunk that says it is longer than the file.
    Bytes pastTheEnd = tune;
    pastTheEnd[14 + 7] += 16; // the low byte of the first track's length
    const bool written = Write(folder, "tune.mid", tune) &&
                         Write(folder, "running-status-after-meta.mid", Smf(0, 480, {afterMeta})) &&
                         Write(folder, "tempo-zero.mid", Smf(0, 480, {Tune(tempoZero).End()})) &&
                         Write(folder, "track-past-the-end.mid", pastTheEnd) &&
                         Write(folder, "short-note.mid", Smf(0, 480, {ShortNoteThenRest()}));
    return written ? 0 : 1;
}
