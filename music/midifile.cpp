// Reading the music file safely and rewriting it in a form FluidSynth's parser cannot trip on.
#include "music/midifile.h"

#include "music/midibytes.h"
#include "music/smfreader.h"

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
    const auto file = ReadSmf(bytes, SmfReading::Forgiving);
    // Format 2 holds independent sequences, not one piece; SMPTE timing FluidSynth cannot play.
    if (!file || file->format > 1 || file->tracks.empty() || file->division == 0 ||
        (file->division & 0x8000u) != 0) {
        return std::nullopt;
    }
    Parsed parsed;
    parsed.division = file->division;
    // Only channel messages and tempo changes are kept: FluidSynth never parses anything else.
    for (const auto& track : file->tracks) {
        for (const SmfEvent& e : track) {
            if (e.tick > kMaxTick) {
                return std::nullopt;
            }
            if (e.status < 0xF0u) {
                Event kept{e.tick, {e.status}, static_cast<unsigned char>(1 + e.data.size())};
                std::copy(e.data.begin(), e.data.end(), kept.bytes.begin() + 1);
                parsed.events.push_back(kept);
            } else if (e.IsMeta(0x51) && e.data.size() == 3 &&
                       (e.data[0] | e.data[1] | e.data[2]) != 0) {
                parsed.events.push_back(
                    {e.tick, {0xFF, 0x51, 0x03, e.data[0], e.data[1], e.data[2]}, 6});
            }
        }
        if (!track.empty()) {
            parsed.endTick = std::max(parsed.endTick, track.back().tick);
        }
    }
    // Tracks were appended one after another; a stable sort keeps their order within a tick.
    std::stable_sort(parsed.events.begin(), parsed.events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    if (Seconds(parsed.events, parsed.endTick, parsed.division) < kMinSeconds) {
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
