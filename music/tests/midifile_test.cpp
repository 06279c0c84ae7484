// Reading the music file within bounds, and rewriting MIDI into the one form FluidSynth is given.
#include "music/midifile.h"
#include "music/smfreader.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace music {
namespace {

using testing::Bytes;
using testing::Smf;
using testing::Track;

// Fills a temporary folder with one entry per kind of path and reads each with a limit of 64
// bytes. The limit is inclusive: 64 bytes come back whole, 65 give nullopt. A link is judged by
// what it leads to, so the one to a small file is read and the one to a device is refused.
TEST(ReadBoundedFile, GivesOnlySmallRegularFiles) {
    testing::TempDir dir;
    const Bytes small{'M', 'T', 'h', 'd', 1, 2, 3};
    testing::WriteFile(dir / "small", small);
    testing::WriteFile(dir / "empty", {});
    testing::WriteFile(dir / "exact", Bytes(64, 'x'));
    testing::WriteFile(dir / "over", Bytes(65, 'x'));
    std::filesystem::create_directory(dir / "folder");
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait on
    // it without end.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink(dir / "small", dir / "link");

    struct Case {
        std::string name;
        std::optional<Bytes> expected;
    };
    // An empty file gives an empty vector, not nullopt; callers can tell it from a missing or
    // refused one.
    const std::vector<Case> cases = {
        {"small", small},          {"link", small},        {"empty", Bytes{}},
        {"exact", Bytes(64, 'x')}, {"over", std::nullopt}, {"missing", std::nullopt},
        {"folder", std::nullopt},  {"fifo", std::nullopt}, {"zero", std::nullopt},
    };
    for (const Case& c : cases) {
        // A read that waits for a FIFO's writer, or reads /dev/zero to its end, never comes back.
        auto read =
            std::async(std::launch::async, [&] { return ReadBoundedFile(dir / c.name, 64); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << c.name << " was not given back";
        EXPECT_EQ(read.get(), c.expected) << c.name;
    }
}

// One note of 480 ticks with no end-of-track event, so that callers can add either End() or a
// damaged event after it.
Track Notes() {
    Track t;
    t.Event(0, {0xC0, 5}).Event(0, {0x90, 60, 100}).Event(480, {0x80, 60, 0});
    return t;
}

// Takes its bytes by value, so the caller's piece stays whole. A keep above the size would pad
// with zeros instead of cutting.
Bytes Truncated(Bytes b, std::size_t keep) {
    b.resize(keep);
    return b;
}

TEST(CleanMidi, RefusesWhatIsNotAPlayablePiece) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    Bytes noise(4096);
    for (auto& b : noise) {
        b = static_cast<unsigned char>(random());
    }
    Bytes headerOverGarbage = testing::Header(0, 1, 480);
    headerOverGarbage.insert(headerOverGarbage.end(), noise.begin(), noise.begin() + 200);
    const Bytes good = Smf(0, 480, {Track(Notes()).End()});
    Bytes twoTracksClaimed = good;
    // Bytes 10 and 11 hold the track count, high byte first. Here the low byte claims two tracks
    // where one follows. The next piece sets the high byte instead, which a reader looking at the
    // low byte alone would still take for one track.
    twoTracksClaimed[11] = 2;
    Bytes manyTracksClaimed = good;
    manyTracksClaimed[10] = 1; // 257 tracks in the header, one in the file

    struct Case {
        std::string name;
        Bytes bytes;
    };
    // Each piece has one main defect. Cutting five bytes removes the four of the end event and the
    // last data byte of the release, so the chunk's length runs past the file. Forty ticks at the
    // default 120 quarters a minute last 40 / 480 * 0.5, about 0.04 seconds. In the last piece
    // each delta fits four bytes, but their sum, 480 + 268435455, exceeds 0x0FFFFFFF.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"random bytes", noise},
        {"truncated mid-track", Truncated(good, good.size() - 5)},
        {"header only", testing::Header(0, 1, 480)},
        {"valid header over garbage", headerOverGarbage},
        {"format 2", Smf(2, 480, {Track(Notes()).End(), Track(Notes()).End()})},
        {"format 3", Smf(3, 480, {Track(Notes()).End()})},
        {"SMPTE timing", Smf(0, 0xE728, {Track(Notes()).End()})},
        {"division zero", Smf(0, 0, {Track(Notes()).End()})},
        {"no tracks", Smf(1, 480, {})},
        {"fewer tracks than the header says", twoTracksClaimed},
        {"track count high byte", manyTracksClaimed},
        {"running status with no status before",
         Smf(0, 480, {Track().Event(0, {60, 100}).End(480)})},
        {"data byte with the top bit set",
         Smf(0, 480, {Track().Event(0, {0x90, 0x90, 1}).End(480)})},
        {"system common message", Smf(0, 480, {Track().Event(0, {0xF2, 1, 2}).End(480)})},
        {"five-byte delta time", Smf(0, 480,
                                     {Track()
                                          .Event(0, {0x90, 60, 1})
                                          .Raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x80, 60, 0})
                                          .End()})},
        {"meta event running past the chunk",
         Smf(0, 480, {Track(Notes()).Event(0, {0xFF, 0x01, 0x40, 'a'})})},
        {"sysex running past the chunk", Smf(0, 480, {Track(Notes()).Event(0, {0xF0, 0x7F, 1})})},
        {"too short to loop", Smf(0, 480, {Track().Event(0, {0x90, 60, 1}).End(40)})},
        {"beyond the tick range",
         Smf(0, 480, {Track(Notes()).Event(0x0FFFFFFF, {0x80, 60, 0}).Event(1, {0x80, 60, 0})})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanMidi(c.bytes), std::nullopt) << c.name;
    }
}

TEST(CleanMidi, WritesOneTrackWithEveryStatusSpelledOut) {
    // Running status goes on across a meta event, as players in the wild read it.
    Track in;
    in.Event(0, {0x90, 60, 100})
        .Event(10, {62, 100})
        .Event(0, {0xFF, 0x01, 0x02, 'h', 'i'})
        .Event(10, {64, 100})
        .Event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
        .Event(460, {0x80, 60, 0})
        .End(20);
    // The text and sysex events are gone, and the two notes sent without a status byte now carry
    // 0x90. The dropped events had a delta of zero, so the remaining deltas stay as they were. The
    // 20 ticks of rest before the end are kept, which leaves the piece 500 ticks long.
    Track expected;
    expected.Event(0, {0x90, 60, 100})
        .Event(10, {0x90, 62, 100})
        .Event(10, {0x90, 64, 100})
        .Event(460, {0x80, 60, 0})
        .End(20);
    EXPECT_EQ(CleanMidi(Smf(0, 96, {in})), Smf(0, 96, {expected}));
}

TEST(CleanMidi, MergesTracksInTimeOrderAndKeepsTempo) {
    Track conductor;
    conductor.Event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})
        .Event(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    conductor.Event(240, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).End();
    Track lead;
    lead.Event(0, {0xC0, 80}).Event(100, {0x90, 72, 90}).Event(400, {0x80, 72, 0}).End(100);
    Track drums;
    drums.Event(240, {0x99, 36, 127}).Event(10, {0x89, 36, 0}).End();
    Bytes file = Smf(1, 480, {conductor, lead, drums});
    // An unknown chunk among the tracks is skipped; chunks past the header's count are ignored.
    const Bytes unknown = testing::Chunk("XYZW", {1, 2, 3});
    file.insert(file.begin() + 14, unknown.begin(), unknown.end());
    // The header still counts three tracks, so this fourth one lies past the count. Its body is no
    // valid track, yet the piece must come out as if it were absent.
    const Bytes extra = testing::Chunk("MTrk", {0x00, 0xF4});
    file.insert(file.end(), extra.begin(), extra.end());

    // In absolute ticks, lead plays at 0, 100 and 500 and ends at 600, drums play at 240 and 250,
    // and the tempo changes at 0 and 240. Events on the same tick keep the order of their tracks:
    // at 240 the conductor's tempo comes before the drum, whose delta is therefore 0. The time
    // signature is dropped, and the end is that of the longest track.
    Track merged;
    merged.Event(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})
        .Event(0, {0xC0, 80})
        .Event(100, {0x90, 72, 90})
        .Event(140, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
        .Event(0, {0x99, 36, 127})
        .Event(10, {0x89, 36, 0})
        .Event(250, {0x80, 72, 0})
        .End(100);
    const auto clean = CleanMidi(file);
    ASSERT_TRUE(clean);
    EXPECT_EQ(*clean, Smf(0, 480, {merged}));
    // 240 ticks at one second per quarter, then 360 at half a second.
    EXPECT_DOUBLE_EQ(CleanMidiSeconds(*clean), 0.5 + 0.375);
    // Cleaning must leave its own output unchanged.
    EXPECT_EQ(CleanMidi(*clean), clean);
}

// What sound files in the wild hold and the other tests do not. Each piece is a note of 480
// ticks at 120 quarters a minute, with something rarer before its end; a tempo of zero, which no
// player can keep (time would stand still), is dropped for the one before it.
TEST(CleanMidi, CleansTheRarerEncodingsOfASoundFile) {
    constexpr std::uint32_t kLongRest = 0x200000; // the smallest delta that takes four bytes
    // Splices the bodies of the middle tracks, as raw bytes, between the note's start and its
    // release. They must not contain an end event, and any delta in them would lengthen the piece
    // beyond endAt.
    const auto piece = [](std::initializer_list<Track> middle, std::uint32_t endAt = 480) {
        Track t;
        t.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).Event(0, {0x90, 60, 100}); // 500000 us
        for (const Track& part : middle) {
            t.body.insert(t.body.end(), part.body.begin(), part.body.end());
        }
        return Smf(0, 480, {t.Event(endAt, {0x80, 60, 0}).End()});
    };
    struct Case {
        std::string name;
        Bytes in;
        Bytes expected;
        double seconds;
    };
    // Channel pressure takes one data byte, so under running status 32 and 16 are two events, not
    // one pair. The long rest is 2097152 ticks, about 2184.5 seconds. The meta length 0x80 0x80
    // 0x80 0x02 is just 2 with leading zero groups. With the zero tempo dropped, 480 ticks still
    // last half a second.
    const std::vector<Case> cases = {
        {"channel pressure, one data byte", piece({Track().Event(0, {0xD0, 64})}),
         piece({Track().Event(0, {0xD0, 64})}), 0.5},
        {"channel pressure in running status",
         piece({Track().Event(0, {0xD0, 64}).Event(0, {32}).Event(0, {16})}),
         piece({Track().Event(0, {0xD0, 64}).Event(0, {0xD0, 32}).Event(0, {0xD0, 16})}), 0.5},
        {"a four-byte delta time", piece({}, kLongRest), piece({}, kLongRest),
         kLongRest / 480.0 * 0.5},
        {"a meta length in four bytes",
         piece({Track().Event(0, {0xFF, 0x01, 0x80, 0x80, 0x80, 0x02, 'h', 'i'})}), piece({}), 0.5},
        {"a tempo of zero", piece({Track().Event(0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})}),
         piece({}), 0.5},
    };
    for (const Case& c : cases) {
        const auto clean = CleanMidi(c.in);
        // Reading an empty optional would be undefined, so a refusal is recorded here and the
        // remaining cases still run.
        if (!clean) {
            ADD_FAILURE() << c.name << ": refused";
            continue;
        }
        EXPECT_EQ(*clean, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(CleanMidiSeconds(*clean), c.seconds) << c.name;
    }
}

TEST(ReadSmf, StrictReadingRefusesWhatPlayersOnlyForgive) {
    const Track good = Track(Notes()).End();
    const Bytes file = Smf(0, 480, {good});
    Bytes longHeader = file;
    // The length field and the added byte belong together: the header body grows from six bytes to
    // seven, and the first track is still found right behind it, now at offset 15.
    longHeader[7] = 7;
    longHeader.insert(longHeader.begin() + 14, 0);
    Bytes unknownChunk = file;
    const Bytes unknown = testing::Chunk("XYZW", {1, 2, 3});
    unknownChunk.insert(unknownChunk.begin() + 14, unknown.begin(), unknown.end());
    Bytes trailing = file;
    trailing.push_back(0);
    struct Case {
        std::string name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"a longer header", longHeader},
        {"an unknown chunk", unknownChunk},
        {"bytes after the last track", trailing},
        {"running status after a meta event", Smf(0, 480,
                                                  {Track()
                                                       .Event(0, {0x90, 60, 1})
                                                       .Event(0, {0xFF, 0x01, 0x01, 'x'})
                                                       .Event(0, {62, 1})
                                                       .End()})},
        {"no end of track", Smf(0, 480, {Notes()})},
        {"events after the end of track", Smf(0, 480, {Track(good).Event(0, {0x90, 60, 1})})},
    };
    // The unaltered file must pass strict reading first; otherwise the refusals below would prove
    // nothing about the changes made to it. The end event stays in the list as the track's last.
    const auto read = ReadSmf(file, SmfReading::Strict);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tracks.size(), 1u);
    EXPECT_TRUE(read->tracks[0].back().IsMeta(0x2F));
    for (const Case& c : cases) {
        // Both readings are checked on the same bytes, which shows that strictness alone causes
        // the refusal and not damage that neither mode accepts.
        EXPECT_TRUE(ReadSmf(c.bytes, SmfReading::Forgiving)) << c.name;
        EXPECT_FALSE(ReadSmf(c.bytes, SmfReading::Strict)) << c.name;
    }
}

} // namespace
} // namespace music
