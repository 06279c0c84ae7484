// A small Standard MIDI File (format 1) writer: tracks of timed events, no running status.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace score {

class Track {
public:
    void name(std::string_view text);
    void tempo(std::uint32_t tick, std::uint32_t microsecondsPerQuarter);
    void timeSignature(std::uint32_t tick, int numerator, int denominatorPower);
    void program(std::uint32_t tick, int channel, int program);
    void controller(std::uint32_t tick, int channel, int controller, int value);
    // A note from `tick` for `length` ticks.
    void note(std::uint32_t tick, std::uint32_t length, int channel, int key, int velocity);

    // The chunk, events in time order and closed by an end-of-track event at `endTick`.
    std::vector<std::uint8_t> chunk(std::uint32_t endTick) const;

private:
    struct Event {
        std::uint32_t tick;
        int rank; // at one tick: meta first, then settings, note-offs, note-ons
        std::uint32_t sequence;
        std::vector<std::uint8_t> bytes;
    };
    void add(std::uint32_t tick, int rank, std::vector<std::uint8_t> bytes);
    std::vector<Event> events_;
};

// The whole file: header then the tracks, the first being the tempo track.
std::vector<std::uint8_t> fileBytes(const std::vector<Track>& tracks, int ticksPerQuarter,
                                    std::uint32_t endTick);

} // namespace score
