// Checks that the committed f1.mid is a well-formed MIDI file that loops as the race music.
#include "assetfile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

using assettest::be;
using assettest::Bytes;
using assettest::readAsset;

struct Event {
    std::uint32_t tick = 0;
    std::uint8_t status = 0; // 0xFF for meta events
    std::uint8_t metaType = 0;
    Bytes data;
    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
};

struct Smf {
    int format = -1;
    int division = 0;
    std::vector<std::vector<Event>> tracks;
};

// A strict reader: running status, meta and sysex events; anything malformed throws.
class Reader {
public:
    explicit Reader(const Bytes& b) : b_(b) {}

    Smf read() {
        Smf smf;
        expectTag("MThd");
        if (be(b_, pos_, 4) != 6) {
            throw std::runtime_error("header length is not 6");
        }
        smf.format = static_cast<int>(be(b_, pos_ + 4, 2));
        const std::uint32_t count = be(b_, pos_ + 6, 2);
        smf.division = static_cast<int>(be(b_, pos_ + 8, 2));
        pos_ += 10;
        for (std::uint32_t i = 0; i < count; ++i) {
            smf.tracks.push_back(track());
        }
        if (pos_ != b_.size()) {
            throw std::runtime_error("bytes after the last track");
        }
        return smf;
    }

private:
    void expectTag(const char* tag) {
        for (int i = 0; i < 4; ++i) {
            if (be(b_, pos_ + static_cast<std::size_t>(i), 1) !=
                static_cast<std::uint8_t>(tag[i])) {
                throw std::runtime_error(std::string("missing ") + tag);
            }
        }
        pos_ += 4;
    }

    std::uint8_t next(std::size_t end) {
        if (pos_ >= end) {
            throw std::runtime_error("event runs past its track");
        }
        return b_[pos_++];
    }

    std::uint32_t varLen(std::size_t end) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t c = next(end);
            v = v << 7 | (c & 0x7Fu);
            if ((c & 0x80) == 0) {
                return v;
            }
        }
        throw std::runtime_error("variable-length number longer than 4 bytes");
    }

    std::vector<Event> track() {
        expectTag("MTrk");
        const std::size_t end = pos_ + 4 + be(b_, pos_, 4);
        pos_ += 4;
        if (end > b_.size()) {
            throw std::runtime_error("track runs past the file");
        }
        std::vector<Event> events;
        std::uint32_t tick = 0;
        std::uint8_t running = 0;
        while (pos_ < end) {
            Event e;
            tick += varLen(end);
            e.tick = tick;
            std::uint8_t first = next(end);
            if (first == 0xFF) {
                e.status = first;
                e.metaType = next(end);
                e.data = bytes(varLen(end), end);
                running = 0; // meta events cancel running status
            } else if (first == 0xF0 || first == 0xF7) {
                e.status = first;
                e.data = bytes(varLen(end), end);
                running = 0;
            } else {
                if (first < 0x80) {
                    if (running == 0) {
                        throw std::runtime_error("data byte without a status");
                    }
                    e.status = running;
                    --pos_;
                } else {
                    e.status = running = first;
                }
                const int length = e.kind() == 0xC0 || e.kind() == 0xD0 ? 1 : 2;
                for (int i = 0; i < length; ++i) {
                    const std::uint8_t d = next(end);
                    if (d > 0x7F) {
                        throw std::runtime_error("status byte where data was due");
                    }
                    e.data.push_back(d);
                }
            }
            events.push_back(std::move(e));
        }
        return events;
    }

    Bytes bytes(std::uint32_t n, std::size_t end) {
        if (pos_ + n > end) {
            throw std::runtime_error("event data runs past its track");
        }
        Bytes out(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return out;
    }

    const Bytes& b_;
    std::size_t pos_ = 0;
};

bool isNoteOn(const Event& e) {
    return e.kind() == 0x90 && e.data[1] > 0;
}
bool isNoteOff(const Event& e) {
    return e.kind() == 0x80 || (e.kind() == 0x90 && e.data[1] == 0);
}
bool isMeta(const Event& e, std::uint8_t type) {
    return e.status == 0xFF && e.metaType == type;
}

class MusicFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { smf_ = Reader(readAsset("f1.mid")).read(); }
    static inline Smf smf_;
};

TEST_F(MusicFile, IsFormatOneWithEveryTrackClosedByEndOfTrack) {
    EXPECT_EQ(smf_.format, 1);
    EXPECT_GT(smf_.division, 0);
    EXPECT_EQ(smf_.division & 0x8000, 0) << "ticks per quarter, not SMPTE time";
    ASSERT_GE(smf_.tracks.size(), 3u);
    for (std::size_t t = 0; t < smf_.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const auto& events = smf_.tracks[t];
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(isMeta(events.back(), 0x2F) && events.back().data.empty());
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return isMeta(e, 0x2F); }),
                  1);
    }
}

TEST_F(MusicFile, TempoAndMetreAreSetAtTheStartOfTheFirstTrack) {
    std::vector<const Event*> tempos;
    for (std::size_t t = 0; t < smf_.tracks.size(); ++t) {
        for (const Event& e : smf_.tracks[t]) {
            if (isMeta(e, 0x51)) {
                EXPECT_EQ(t, 0u) << "tempo outside the tempo track";
                tempos.push_back(&e);
            }
        }
    }
    ASSERT_FALSE(tempos.empty());
    EXPECT_EQ(tempos.front()->tick, 0u);
    EXPECT_EQ(tempos.front()->data.size(), 3u);
    const auto& first = smf_.tracks[0];
    const auto metre =
        std::find_if(first.begin(), first.end(), [](const Event& e) { return isMeta(e, 0x58); });
    ASSERT_NE(metre, first.end());
    EXPECT_EQ(metre->tick, 0u);
    EXPECT_EQ(metre->data.size(), 4u);
}

TEST_F(MusicFile, DrumsOnChannelTenAndAtLeastTwoInstrumentsWithTheirPrograms) {
    std::set<int> noteChannels;
    for (const auto& track : smf_.tracks) {
        std::set<int> programmed;
        for (const Event& e : track) {
            if (e.kind() == 0xC0) {
                programmed.insert(e.channel());
            }
            if (isNoteOn(e)) {
                noteChannels.insert(e.channel());
                if (e.channel() == 9) {
                    EXPECT_GE(e.data[0], 35) << "not a General MIDI drum";
                    EXPECT_LE(e.data[0], 81) << "not a General MIDI drum";
                } else {
                    EXPECT_TRUE(programmed.contains(e.channel()))
                        << "channel " << e.channel() << " plays before its program is chosen";
                }
            }
        }
    }
    EXPECT_TRUE(noteChannels.contains(9));
    noteChannels.erase(9);
    EXPECT_GE(noteChannels.size(), 2u);
}

TEST_F(MusicFile, EveryNoteIsReleased) {
    for (std::size_t t = 0; t < smf_.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        std::map<std::pair<int, int>, int> sounding;
        for (const Event& e : smf_.tracks[t]) {
            if (isNoteOn(e)) {
                ++sounding[{e.channel(), e.data[0]}];
            } else if (isNoteOff(e)) {
                int& count = sounding[{e.channel(), e.data[0]}];
                ASSERT_GT(count, 0) << "release without a note at tick " << e.tick;
                --count;
            }
        }
        for (const auto& [note, count] : sounding) {
            EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second << " hangs";
        }
    }
}

TEST_F(MusicFile, LastsBetween30And60SecondsAndEndsTogetherOnABarLine) {
    std::uint32_t end = 0;
    for (const auto& track : smf_.tracks) {
        end = std::max(end, track.back().tick);
    }
    for (const auto& track : smf_.tracks) {
        EXPECT_EQ(track.back().tick, end) << "every track ends where the loop starts again";
    }

    // Seconds through the tempo map.
    double seconds = 0;
    std::uint32_t tick = 0;
    std::uint32_t usPerQuarter = 500000; // the default until a tempo event
    std::optional<std::uint32_t> barTicks;
    for (const Event& e : smf_.tracks[0]) {
        if (isMeta(e, 0x51)) {
            seconds += static_cast<double>(e.tick - tick) * usPerQuarter / 1e6 / smf_.division;
            tick = e.tick;
            usPerQuarter = static_cast<std::uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2]);
        }
        if (isMeta(e, 0x58) && !barTicks) {
            barTicks = static_cast<std::uint32_t>(smf_.division * 4 * e.data[0] >> e.data[1]);
        }
    }
    seconds += static_cast<double>(end - tick) * usPerQuarter / 1e6 / smf_.division;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
    ASSERT_TRUE(barTicks.has_value());
    EXPECT_EQ(end % *barTicks, 0u) << "ends inside a bar";
}

} // namespace
