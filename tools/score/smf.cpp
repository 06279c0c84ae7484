// Standard MIDI File writer: every event carries its own status byte, so players never guess.
#include "tools/score/smf.h"

#include "music/midibytes.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace score {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low eight bits, so callers shift the byte they want down first.
std::uint8_t byte(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// A set top bit marks a MIDI status byte, so a value above 127 is refused rather than masked.
std::uint8_t dataByte(int v) {
    if (v < 0 || v > 127) {
        throw std::invalid_argument("MIDI data byte out of range");
    }
    return static_cast<std::uint8_t>(v);
}

// The kinds passed in have their low four bits clear, which is where the channel goes: 0x90 with
// channel 9 gives 0x99.
std::uint8_t status(int kind, int channel) {
    if (channel < 0 || channel > 15) {
        throw std::invalid_argument("MIDI channel out of range");
    }
    return static_cast<std::uint8_t>(kind | channel);
}

// A variable-length number holds seven bits a byte in at most four bytes, hence the 28-bit limit.
void putVarLen(Bytes& out, std::uint32_t v) {
    if (v > 0x0FFFFFFFu) {
        throw std::invalid_argument("delta time too large");
    }
    music::PutVarlen(out, v);
}

void put32be(Bytes& out, std::uint32_t v) {
    music::PutBe(out, v, 4);
}

// Settings come before notes so that a program change at tick 0 already applies to a note starting
// there.
enum Rank { metaRank = 0, settingRank = 1, noteOffRank = 2, noteOnRank = 3 };

} // namespace

// The sequence is the count of events added before this one; callers may add in any time order,
// since chunk sorts.
void Track::add(std::uint32_t tick, int rank, std::vector<std::uint8_t> bytes) {
    events_.push_back({tick, rank, static_cast<std::uint32_t>(events_.size()), std::move(bytes)});
}

void Track::name(std::string_view text) {
    Bytes bytes{0xFF, 0x03};
    putVarLen(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    add(0, metaRank, std::move(bytes));
}

void Track::tempo(std::uint32_t tick, std::uint32_t microsecondsPerQuarter) {
    // The event stores the tempo in three bytes, which sets the upper bound.
    if (microsecondsPerQuarter == 0 || microsecondsPerQuarter > 0xFFFFFFu) {
        throw std::invalid_argument("tempo out of range");
    }
    const auto t = static_cast<int>(microsecondsPerQuarter);
    // High byte first: 400000 microseconds, or 150 beats a minute, becomes 06 1A 80.
    add(tick, metaRank, {0xFF, 0x51, 0x03, byte(t >> 16), byte(t >> 8), byte(t)});
}

// The denominator is given as a power of two, so 4 and 2 mean 4/4.
void Track::timeSignature(std::uint32_t tick, int numerator, int denominatorPower) {
    // 24 MIDI clocks a metronome click, 8 thirty-seconds a quarter note.
    add(tick, metaRank, {0xFF, 0x58, 0x04, dataByte(numerator), dataByte(denominatorPower), 24, 8});
}

void Track::program(std::uint32_t tick, int channel, int program) {
    add(tick, settingRank, {status(0xC0, channel), dataByte(program)});
}

void Track::controller(std::uint32_t tick, int channel, int controller, int value) {
    add(tick, settingRank, {status(0xB0, channel), dataByte(controller), dataByte(value)});
}

void Track::note(std::uint32_t tick, std::uint32_t length, int channel, int key, int velocity) {
    // MIDI reads a note-on with velocity 0 as a note-off. With length 0 the note-off would sort
    // ahead of its own note-on and leave the key sounding.
    if (length == 0 || velocity < 1) {
        throw std::invalid_argument("note without length or velocity");
    }
    add(tick, noteOnRank, {status(0x90, channel), dataByte(key), dataByte(velocity)});
    add(tick + length, noteOffRank, {status(0x80, channel), dataByte(key), 64});
}

std::vector<std::uint8_t> Track::chunk(std::uint32_t endTick) const {
    std::vector<const Event*> order;
    for (const Event& e : events_) {
        // An event exactly at endTick is allowed, so a last note may end there. The check also
        // keeps the final subtraction from wrapping below zero.
        if (e.tick > endTick) {
            throw std::invalid_argument("event after the end of the track");
        }
        order.push_back(&e);
    }
    // Note-offs before note-ons at one tick, so a repeated key is released before it sounds again.
    std::ranges::sort(order, [](const Event* a, const Event* b) {
        if (a->tick != b->tick) {
            return a->tick < b->tick;
        }
        if (a->rank != b->rank) {
            return a->rank < b->rank;
        }
        // The sort is not stable, so the sequence is what keeps equal events in the order they
        // were added.
        return a->sequence < b->sequence;
    });

    Bytes body;
    std::uint32_t now = 0;
    for (const Event* e : order) {
        // Times are stored as gaps from the previous event: ticks 0, 480, 480 give 0, 480, 0.
        putVarLen(body, e->tick - now);
        now = e->tick;
        body.insert(body.end(), e->bytes.begin(), e->bytes.end());
    }
    // The last gap carries any closing silence, so the track lasts until endTick even if its notes
    // stop earlier.
    putVarLen(body, endTick - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});

    Bytes out{'M', 'T', 'r', 'k'};
    // The size counts the end-of-track event but not the eight bytes of tag and size.
    put32be(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> fileBytes(const std::vector<Track>& tracks, int ticksPerQuarter,
                                    std::uint32_t endTick) {
    // The track count has two bytes in the header. The division stops at 0x7FFF because a set top
    // bit would select SMPTE timing.
    if (tracks.empty() || tracks.size() > 0xFFFF || ticksPerQuarter < 1 ||
        ticksPerQuarter > 0x7FFF) {
        throw std::invalid_argument("bad MIDI file layout");
    }
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}; // header length 6, format 1
    out.push_back(byte(static_cast<int>(tracks.size() >> 8)));
    out.push_back(byte(static_cast<int>(tracks.size())));
    out.push_back(byte(ticksPerQuarter >> 8));
    out.push_back(byte(ticksPerQuarter));
    for (const Track& t : tracks) {
        const Bytes c = t.chunk(endTick);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

} // namespace score
