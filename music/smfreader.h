// The one reader of Standard MIDI Files: the music's cleaner and the check of the committed
// f1.mid both read through it, the cleaner forgiving what players in the wild forgive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace music {

struct SmfEvent {
    std::uint64_t tick = 0;     // from the start of its track
    unsigned char status = 0;   // a channel status (running status spelled out), 0xF0, 0xF7 or 0xFF
    unsigned char metaType = 0; // of a meta event
    std::vector<unsigned char> data; // a channel message's data bytes, or the payload
    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
    bool IsMeta(unsigned char type) const { return status == 0xFF && metaType == type; }
};

struct SmfFile {
    unsigned format = 0;
    unsigned division = 0;
    // Each track's events in file order, up to and with its end-of-track event.
    std::vector<std::vector<SmfEvent>> tracks;
};

enum class SmfReading {
    // As players read files in the wild: a longer header, unknown chunks and whatever follows
    // the tracks are skipped, running status goes on across meta and sysex events, and a
    // missing end of track is forgiven.
    Forgiving,
    // Exactly the file format: none of the above.
    Strict,
};

// Nothing for a file that is not one: a damaged or truncated chunk, a delta time of more than
// four bytes, data without a status, a status where data was due, a system common or real-time
// message, or fewer tracks than the header says.
std::optional<SmfFile> ReadSmf(std::span<const unsigned char> bytes, SmfReading reading);

} // namespace music
