// Checks that the committed f1.mid is a well-formed MIDI file that loops as the race music.
#include "assets/tests/assetfile.h"
#include "music/smfreader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

using Smf = music::SmfFile;
using assettest::Bytes;
using assettest::readAsset;

using Event = music::SmfEvent;

// A note-on with velocity 0 is a release by MIDI convention, so 0x90 counts as a start only when
// the second data byte is above 0.
bool isNoteOn(const Event& e) {
    return e.kind() == 0x90 && e.data[1] > 0;
}
// Complements isNoteOn: 90 3C 40 starts key 60, while 80 3C 40 and 90 3C 00 both release it. The
// kind is tested first, so data[1] is not touched for events of another kind.
bool isNoteOff(const Event& e) {
    return e.kind() == 0x80 || (e.kind() == 0x90 && e.data[1] == 0);
}
bool isMeta(const Event& e, std::uint8_t type) {
    return e.IsMeta(type);
}

class MusicFile : public ::testing::Test {
protected:
    // Read exactly to the format, with nothing that players merely forgive.
    static void SetUpTestSuite() {
        // Runs once for the whole suite. A file the strict reader rejects becomes an Smf without
        // tracks, which SetUp then reports.
        smf_ = music::ReadSmf(readAsset("f1.mid"), music::SmfReading::Strict).value_or(Smf{});
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests may use tracks[0]
        // without checking again.
        ASSERT_FALSE(smf_.tracks.empty()) << "f1.mid is not a sound MIDI file";
    }
    // Static because GoogleTest builds a new fixture object for each test. The tests only read it,
    // so their order does not matter.
    static inline Smf smf_;
};

TEST_F(MusicFile, IsFormatOneWithEveryTrackClosedByEndOfTrack) {
    EXPECT_EQ(smf_.format, 1);
    EXPECT_GT(smf_.division, 0);
    // A set top bit would mean SMPTE frames. The duration test below divides by this value as
    // ticks per quarter note.
    EXPECT_EQ(smf_.division & 0x8000, 0) << "ticks per quarter, not SMPTE time";
    ASSERT_GE(smf_.tracks.size(), 3u);
    for (std::size_t t = 0; t < smf_.tracks.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const auto& events = smf_.tracks[t];
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(isMeta(events.back(), 0x2F) && events.back().data.empty());
        // Together with the check on the last event, a count of one rules out an end-of-track in
        // the middle of the track.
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
    // The duration test reads these three bytes as one big-endian number of microseconds per
    // quarter note.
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
        // Starts empty for each track, so a program change must come earlier in the same track as
        // the notes that rely on it.
        std::set<int> programmed;
        for (const Event& e : track) {
            if (e.kind() == 0xC0) {
                programmed.insert(e.channel());
            }
            if (isNoteOn(e)) {
                noteChannels.insert(e.channel());
                // Channels count from 0 here, so 9 is MIDI channel 10, which General MIDI reserves
                // for drums. It needs no program change.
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
        // Counts per channel and key rather than a flag: the same key struck twice before its
        // release needs two releases.
        std::map<std::pair<int, int>, int> sounding;
        for (const Event& e : smf_.tracks[t]) {
            if (isNoteOn(e)) {
                ++sounding[{e.channel(), e.data[0]}];
            } else if (isNoteOff(e)) {
                int& count = sounding[{e.channel(), e.data[0]}];
                // A key not seen before enters the map with 0, so a release without a start in the
                // same track fails here.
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
    std::uint64_t end = 0;
    for (const auto& track : smf_.tracks) {
        end = std::max(end, track.back().tick);
    }
    for (const auto& track : smf_.tracks) {
        EXPECT_EQ(track.back().tick, end) << "every track ends where the loop starts again";
    }

    // Seconds through the tempo map.
    double seconds = 0;
    std::uint64_t tick = 0;
    std::uint32_t usPerQuarter = 500000; // the default until a tempo event
    std::optional<std::uint32_t> barTicks;
    for (const Event& e : smf_.tracks[0]) {
        if (isMeta(e, 0x51)) {
            // Closes the stretch at the old tempo before the new one takes over. With 480 ticks
            // per quarter, 960 ticks at 500000 µs add 1 second.
            seconds += static_cast<double>(e.tick - tick) * usPerQuarter / 1e6 / smf_.division;
            tick = e.tick;
            // Big-endian: 07 A1 20 gives 500000 µs per quarter, or 120 beats a minute.
            usPerQuarter = static_cast<std::uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2]);
        }
        if (isMeta(e, 0x58) && !barTicks) {
            // The second byte is the power of two of the denominator, and the shift applies after
            // the products. At 480 ticks per quarter, 6/8 gives 480 * 4 * 6 >> 3 = 1440. Only the
            // first metre counts.
            barTicks = static_cast<std::uint32_t>(smf_.division * 4 * e.data[0] >> e.data[1]);
        }
    }
    // The stretch from the last tempo event to the end, which the loop does not add.
    seconds += static_cast<double>(end - tick) * usPerQuarter / 1e6 / smf_.division;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
    ASSERT_TRUE(barTicks.has_value());
    EXPECT_EQ(end % *barTicks, 0u) << "ends inside a bar";
}

} // namespace
