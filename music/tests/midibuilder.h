// Standard MIDI Files written byte by byte, for tests.
#pragma once

#include "music/midibytes.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace music::testing {

using Bytes = std::vector<unsigned char>;

using music::PutBe;
using music::PutVarlen;

// The body of one track chunk: each event is a delta time and the raw bytes that follow it, so
// that running status and damaged events can be written as they are.
struct Track {
    Bytes body;
    Track& Event(std::uint32_t delta, std::initializer_list<unsigned char> bytes) {
        PutVarlen(body, delta);
        body.insert(body.end(), bytes);
        return *this;
    }
    // Bytes with no delta time of their own, to write a damaged event.
    Track& Raw(std::initializer_list<unsigned char> bytes) {
        body.insert(body.end(), bytes);
        return *this;
    }
    Track& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }
};

inline Bytes Chunk(const char (&id)[5], const Bytes& body) {
    Bytes out(id, id + 4);
    PutBe(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes Header(unsigned format, unsigned tracks, unsigned division) {
    Bytes body;
    PutBe(body, format, 2);
    PutBe(body, tracks, 2);
    PutBe(body, division, 2);
    return Chunk("MThd", body);
}

inline Bytes Smf(unsigned format, unsigned division, const std::vector<Track>& tracks) {
    Bytes out = Header(format, static_cast<unsigned>(tracks.size()), division);
    for (const Track& t : tracks) {
        const Bytes chunk = Chunk("MTrk", t.body);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// A loop of `beats` quarter notes at 120 per minute (480 ticks each) on a church organ, which
// sounds steadily for as long as a key is held: one long pair of notes an octave apart per beat,
// moving by a fifth.
inline Bytes OrganTune(unsigned beats = 4) {
    Track t;
    t.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}); // 500000 us per quarter
    t.Event(0, {0xC0, 19});
    for (unsigned i = 0; i < beats; ++i) {
        const unsigned char key = (i % 2 == 0) ? 60 : 67;
        const unsigned char high = key + 12;
        t.Event(0, {0x90, key, 120}).Event(0, {0x90, high, 120});
        t.Event(470, {0x80, key, 0}).Event(0, {0x80, high, 0});
        t.Event(10, {0xFF, 0x01, 0x01, 'x'}); // a text event between notes
    }
    t.End();
    return Smf(0, 480, {t});
}

} // namespace music::testing
