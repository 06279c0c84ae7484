// The one reader of Standard MIDI Files.
#include "music/smfreader.h"

namespace music {
namespace {

// Turns the bytes of a MIDI file into tracks of events, or into nothing at the first thing it
// cannot accept. ReadSmf checks the header, walks the chunks and hands each track's bytes to
// ReadTrack, which adds up delta times and spells out running status. Both move through the bytes
// with a Reader, whose position only goes forward except for Back. Apart from Varlen, its reads
// check no bounds, so callers ask Has first.
class Reader {
public:
    explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    // Compares n with what is left instead of adding it to pos_, so a huge length cannot wrap the
    // sum. This relies on pos_ never passing the end.
    bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    std::size_t Left() const { return bytes_.size() - pos_; }
    unsigned char Byte() { return bytes_[pos_++]; }
    void Skip(std::size_t n) { pos_ += n; }
    void Back() { --pos_; }
    std::span<const unsigned char> Take(std::size_t n) {
        auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }
    // Big-endian, at most four bytes wide: 0x01 0xE0 gives 480. The caller must have checked that
    // the bytes are there.
    std::uint32_t Be(int width) {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) {
            v = (v << 8) | Byte();
        }
        return v;
    }
    // A variable-length quantity of at most four bytes, as the file format allows.
    std::optional<std::uint32_t> Varlen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!Has(1)) {
                return std::nullopt;
            }
            const unsigned char c = Byte();
            // Seven bits a byte, the highest first: 0x81 0x48 gives 1 * 128 + 72 = 200. Four bytes
            // fill 28 bits, so v cannot overflow.
            v = (v << 7) | (c & 0x7Fu);
            if ((c & 0x80u) == 0) {
                return v;
            }
        }
        return std::nullopt;
    }

private:
    std::span<const unsigned char> bytes_;
    std::size_t pos_ = 0;
};

// Meaningful only for a channel status, 0x80 to 0xEF. Program change and channel pressure carry
// one data byte, the others two.
int ChannelDataBytes(unsigned char status) {
    const unsigned kind = status & 0xF0u;
    return (kind == 0xC0u || kind == 0xD0u) ? 1 : 2;
}

std::optional<std::vector<SmfEvent>> ReadTrack(std::span<const unsigned char> chunk,
                                               SmfReading reading) {
    const bool strict = reading == SmfReading::Strict;
    Reader in(chunk);
    std::vector<SmfEvent> events;
    std::uint64_t tick = 0;
    // Zero means no status to repeat, which no real status can be mistaken for.
    unsigned char running = 0;
    while (in.Left() > 0) {
        const auto delta = in.Varlen();
        if (!delta || !in.Has(1)) {
            return std::nullopt;
        }
        // Summed in 64 bits: seventeen deltas of the largest size, 0x0FFFFFFF, would already
        // overflow 32.
        tick += *delta;
        SmfEvent e;
        e.tick = tick;
        e.status = in.Byte();
        if (e.status < 0x80u) {
            if (running == 0) {
                return std::nullopt;
            }
            // After 90 3C 40, an event starting with 3E repeats status 0x90, and 3E must be read
            // again as data.
            e.status = running;
            in.Back(); // the byte read is the first data byte
        }
        if (e.status < 0xF0u) {
            running = e.status;
            const auto n = static_cast<std::size_t>(ChannelDataBytes(e.status));
            if (!in.Has(n)) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < n; ++i) {
                e.data.push_back(in.Byte());
                if (e.data.back() >= 0x80u) {
                    return std::nullopt;
                }
            }
        } else if (e.status == 0xF0u || e.status == 0xF7u || e.status == 0xFFu) {
            if (e.status == 0xFFu) {
                if (!in.Has(1)) {
                    return std::nullopt;
                }
                e.metaType = in.Byte();
            }
            const auto length = in.Varlen();
            // The length comes from the file, so it is checked before Take, which must not reach
            // past the chunk.
            if (!length || !in.Has(*length)) {
                return std::nullopt;
            }
            const auto payload = in.Take(*length);
            e.data.assign(payload.begin(), payload.end());
            if (strict) {
                running = 0; // the format ends running status at a meta or sysex event
            }
        } else {
            return std::nullopt; // system common and real-time messages have no place in a file
        }
        events.push_back(std::move(e));
        // Asks the stored event, because e has been moved from.
        if (events.back().IsMeta(0x2F)) {
            if (strict && in.Left() > 0) {
                return std::nullopt;
            }
            return events; // whatever follows the end of track is not part of it
        }
    }
    if (strict) {
        return std::nullopt; // no end of track
    }
    return events;
}

} // namespace

std::optional<SmfFile> ReadSmf(std::span<const unsigned char> bytes, SmfReading reading) {
    const bool strict = reading == SmfReading::Strict;
    Reader in(bytes);
    // Fourteen bytes are the id, the length and the three two-byte fields, so the fixed reads
    // below are covered.
    if (!in.Has(14) || in.Be(4) != 0x4D546864u) { // "MThd"
        return std::nullopt;
    }
    const std::uint32_t headerLength = in.Be(4);
    // At least 6 also keeps the subtraction in the Skip below from wrapping.
    if (headerLength < 6 || (strict && headerLength != 6) || !in.Has(headerLength)) {
        return std::nullopt;
    }
    SmfFile file;
    file.format = in.Be(2);
    const std::uint32_t tracks = in.Be(2);
    file.division = in.Be(2);
    in.Skip(headerLength - 6);
    // Only track chunks count towards the total. Each pass uses up at least eight bytes, so a
    // false track count still ends the loop.
    while (file.tracks.size() < tracks) {
        if (!in.Has(8)) {
            return std::nullopt;
        }
        const std::uint32_t id = in.Be(4);
        const std::uint32_t length = in.Be(4);
        if (!in.Has(length)) {
            return std::nullopt;
        }
        const auto chunk = in.Take(length);
        if (id != 0x4D54726Bu) { // not "MTrk": the format asks for unknown chunks to be skipped
            if (strict) {
                return std::nullopt;
            }
            continue;
        }
        auto events = ReadTrack(chunk, reading);
        if (!events) {
            return std::nullopt;
        }
        file.tracks.push_back(std::move(*events));
    }
    if (strict && in.Left() > 0) {
        return std::nullopt;
    }
    return file;
}

} // namespace music
