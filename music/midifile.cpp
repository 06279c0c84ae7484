// Reading the music file safely and rewriting it in a form FluidSynth's parser cannot trip on.
#include "midifile.h"

#include "midibytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace music {

std::optional<std::vector<unsigned char>> ReadBoundedFile(const std::filesystem::path& path,
                                                          std::size_t limit) {
    // O_NONBLOCK: a FIFO must not hold us until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> result;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) <= limit) {
        // The file may grow while we read, so the reads themselves stop one byte past the limit.
        std::vector<unsigned char> bytes;
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        std::array<unsigned char, 16384> chunk{};
        bool ok = true;
        while (ok) {
            const std::size_t want = std::min(chunk.size(), limit + 1 - bytes.size());
            const ssize_t n = ::read(fd, chunk.data(), want);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
            ok = bytes.size() <= limit;
        }
        if (ok) {
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

namespace {

constexpr std::uint64_t kMaxTick = 0x0FFFFFFF; // FluidSynth counts ticks in an int
constexpr double kMinSeconds = 0.1;            // shorter pieces would reload all the time
constexpr std::uint32_t kDefaultTempo = 500000;

struct Event {
    std::uint64_t tick;
    std::array<unsigned char, 6> bytes; // a channel message, or a whole tempo meta event
    unsigned char size;
};

class Reader {
public:
    Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    std::size_t Left() const { return bytes_.size() - pos_; }
    std::size_t Pos() const { return pos_; }
    unsigned char Byte() { return bytes_[pos_++]; }
    void Skip(std::size_t n) { pos_ += n; }
    void Back() { --pos_; }
    std::span<const unsigned char> Take(std::size_t n) {
        auto part = bytes_.subspan(pos_, n);
        pos_ += n;
        return part;
    }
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

int ChannelDataBytes(unsigned char status) {
    const unsigned kind = status & 0xF0u;
    return (kind == 0xC0u || kind == 0xD0u) ? 1 : 2;
}

// Appends the events of one track chunk; gives its end tick, or nothing if the chunk is unsound.
std::optional<std::uint64_t> ReadTrack(std::span<const unsigned char> chunk,
                                       std::vector<Event>& events) {
    Reader in(chunk);
    std::uint64_t tick = 0;
    unsigned char running = 0;
    while (in.Left() > 0) {
        const auto delta = in.Varlen();
        if (!delta || !in.Has(1)) {
            return std::nullopt;
        }
        tick += *delta;
        if (tick > kMaxTick) {
            return std::nullopt;
        }
        unsigned char status = in.Byte();
        if (status < 0x80u) {
            // Running status. Files in the wild keep it across meta and sysex events, so we do too.
            if (running == 0) {
                return std::nullopt;
            }
            status = running;
            in.Back(); // the byte read is the first data byte
        }
        if (status < 0xF0u) {
            running = status;
            const int n = ChannelDataBytes(status);
            if (!in.Has(static_cast<std::size_t>(n))) {
                return std::nullopt;
            }
            Event e{tick, {status}, static_cast<unsigned char>(1 + n)};
            for (int i = 1; i <= n; ++i) {
                e.bytes[static_cast<std::size_t>(i)] = in.Byte();
                if (e.bytes[static_cast<std::size_t>(i)] >= 0x80u) {
                    return std::nullopt;
                }
            }
            events.push_back(e);
        } else if (status == 0xF0u || status == 0xF7u) {
            // System exclusive: dropped, so FluidSynth never has to parse one.
            const auto length = in.Varlen();
            if (!length || !in.Has(*length)) {
                return std::nullopt;
            }
            in.Skip(*length);
        } else if (status == 0xFFu) {
            if (!in.Has(1)) {
                return std::nullopt;
            }
            const unsigned char type = in.Byte();
            const auto length = in.Varlen();
            if (!length || !in.Has(*length)) {
                return std::nullopt;
            }
            const auto data = in.Take(*length);
            if (type == 0x2Fu) {
                return tick; // whatever follows the end of track is not part of it
            }
            if (type == 0x51u && data.size() == 3 && (data[0] | data[1] | data[2]) != 0) {
                events.push_back({tick, {0xFF, 0x51, 0x03, data[0], data[1], data[2]}, 6});
            }
        } else {
            return std::nullopt; // system common and real-time messages have no place in a file
        }
    }
    return tick; // a missing end of track is forgiven
}

double Seconds(const std::vector<Event>& events, std::uint64_t endTick, unsigned division) {
    double seconds = 0;
    std::uint64_t at = 0;
    std::uint32_t tempo = kDefaultTempo;
    for (const Event& e : events) {
        if (e.size == 6 && e.bytes[0] == 0xFF) {
            seconds += static_cast<double>(e.tick - at) * tempo / division / 1e6;
            at = e.tick;
            tempo =
                (std::uint32_t{e.bytes[3]} << 16) | (std::uint32_t{e.bytes[4]} << 8) | e.bytes[5];
        }
    }
    return seconds + static_cast<double>(endTick - at) * tempo / division / 1e6;
}

struct Parsed {
    std::vector<Event> events;
    std::uint64_t endTick = 0;
    unsigned division = 0;
};

std::optional<Parsed> Parse(std::span<const unsigned char> bytes) {
    Reader in(bytes);
    if (!in.Has(14) || in.Be(4) != 0x4D546864u) { // "MThd"
        return std::nullopt;
    }
    const std::uint32_t headerLength = in.Be(4);
    if (headerLength < 6 || !in.Has(headerLength)) {
        return std::nullopt;
    }
    const std::uint32_t format = in.Be(2);
    const std::uint32_t tracks = in.Be(2);
    const std::uint32_t division = in.Be(2);
    in.Skip(headerLength - 6);
    // Format 2 holds independent sequences, not one piece; SMPTE timing FluidSynth cannot play.
    if (format > 1 || tracks == 0 || division == 0 || (division & 0x8000u) != 0) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.division = division;
    std::uint32_t found = 0;
    while (found < tracks) {
        if (!in.Has(8)) {
            return std::nullopt;
        }
        const std::uint32_t id = in.Be(4);
        const std::uint32_t length = in.Be(4);
        if (!in.Has(length)) {
            return std::nullopt;
        }
        const auto chunk = in.Take(length);
        if (id != 0x4D54726Bu) { // not "MTrk": unknown chunks are skipped, as the format asks
            continue;
        }
        const auto end = ReadTrack(chunk, parsed.events);
        if (!end) {
            return std::nullopt;
        }
        parsed.endTick = std::max(parsed.endTick, *end);
        ++found;
    }
    // Tracks were appended one after another; a stable sort keeps their order within a tick.
    std::stable_sort(parsed.events.begin(), parsed.events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    if (Seconds(parsed.events, parsed.endTick, division) < kMinSeconds) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<std::vector<unsigned char>> CleanMidi(std::span<const unsigned char> bytes) {
    const auto parsed = Parse(bytes);
    if (!parsed) {
        return std::nullopt;
    }
    std::vector<unsigned char> track;
    std::uint64_t at = 0;
    for (const Event& e : parsed->events) {
        PutVarlen(track, static_cast<std::uint32_t>(e.tick - at));
        at = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.begin() + e.size);
    }
    PutVarlen(track, static_cast<std::uint32_t>(parsed->endTick - at));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    PutBe(out, parsed->division, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

double CleanMidiSeconds(std::span<const unsigned char> clean) {
    const auto parsed = Parse(clean);
    return parsed ? Seconds(parsed->events, parsed->endTick, parsed->division) : 0.0;
}

} // namespace music
