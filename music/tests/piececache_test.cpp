// The music file is read again only when it changed.
#include "music/midifile.h"
#include "music/piececache.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace music {
namespace {

// Tests PieceCache by counting how often it calls the reader handed to it and by checking whether
// Get returns a piece or null. Counted wraps ReadBoundedFile in a lambda that counts through a
// captured this, so the object must stay in place and outlive the cache that holds the reader.
// SetModified pins modification times, so that size, time and file identity can be varied
// separately.
struct Counted {
    int reads = 0;
    FileReader Reader() {
        return [this](const std::filesystem::path& path) {
            ++reads;
            return ReadBoundedFile(path, kMaxMidiFileBytes);
        };
    }
};

// Sets access and modification time to a whole second, so two files can carry exactly the same
// time. A failed ASSERT_EQ leaves just this helper, not the calling test.
void SetModified(const std::filesystem::path& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PieceCache, ReadsTheFileAgainOnlyWhenItChanged) {
    const Bytes tune = testing::OrganTune(4);
    const Bytes longer = testing::OrganTune(8);
    Bytes damaged = tune;
    // A MIDI header starts with a four-byte tag and a four-byte length, so byte 9 is the low byte
    // of the format. Patching it keeps the size of tune, which both same-size cases need.
    damaged[9] = 2; // format 2: refused
    struct Case {
        const char* name;
        void (*change)(const std::filesystem::path& file, const Bytes& tune, const Bytes& longer,
                       const Bytes& damaged);
        bool readAgain;
        bool playable; // afterwards
    };
    const Case cases[] = {
        {"unchanged", [](const auto&, const auto&, const auto&, const auto&) {}, false, true},
        {"rewritten longer",
         [](const auto& f, const auto&, const auto& l, const auto&) { testing::WriteFile(f, l); },
         true, true},
        {"same size, new time",
         [](const auto& f, const auto&, const auto&, const auto& d) {
             testing::WriteFile(f, d);
             SetModified(f, 1000000001);
         },
         true, false},
        {"same size, same time, another file",
         [](const auto& f, const auto&, const auto&, const auto& d) {
             // Size and time will match the old file, so the cache has to notice the swap by
             // something else, such as the inode.
             const auto other = f.parent_path() / "other.mid";
             testing::WriteFile(other, d);
             SetModified(other, 1000000000);
             std::filesystem::rename(other, f);
         },
         true, false},
        {"removed",
         [](const auto& f, const auto&, const auto&, const auto&) { std::filesystem::remove(f); },
         false, false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const auto file = dir / "f1.mid";
        testing::WriteFile(file, tune);
        SetModified(file, 1000000000);
        Counted counted;
        PieceCache cache(counted.Reader());
        ASSERT_NE(cache.Get(file), nullptr) << c.name;
        EXPECT_NE(cache.Get(file), nullptr) << c.name;
        EXPECT_EQ(counted.reads, 1) << c.name;
        c.change(file, tune, longer, damaged);
        const Bytes* piece = cache.Get(file);
        // Asking twice shows that a refusal is remembered too: for the damaged file the count
        // stops at 2, not 3. A removed file leaves it at 1.
        cache.Get(file);
        EXPECT_EQ(counted.reads, c.readAgain ? 2 : 1) << c.name;
        EXPECT_EQ(piece != nullptr, c.playable) << c.name;
    }
}

TEST(PieceCache, AFileThatDoesNotCleanIsNotReadAgainEither) {
    testing::TempDir dir;
    testing::WriteFile(dir / "f1.mid", Bytes(3000, 0x42));
    Counted counted;
    PieceCache cache(counted.Reader());
    for (int tick = 0; tick < 64; ++tick) {
        EXPECT_EQ(cache.Get(dir / "f1.mid"), nullptr);
    }
    EXPECT_EQ(counted.reads, 1);
}

// A read that meets a writer: the file was still being written when it was read, and is whole
// by the time the read is over. What was read is no piece of the file as it stands, so the next
// open reads it again.
TEST(PieceCache, AFileThatChangedWhileItWasReadIsReadAgain) {
    testing::TempDir dir;
    const auto file = dir / "f1.mid";
    const Bytes whole = testing::OrganTune(8);
    const Bytes half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    testing::WriteFile(file, half);
    SetModified(file, 1000000000);
    int reads = 0;
    PieceCache cache([&](const std::filesystem::path& path) {
        auto bytes = ReadBoundedFile(path, kMaxMidiFileBytes);
        // The bytes returned are still the first half, while the file on disk is already whole,
        // with another size and time than before the read.
        if (++reads == 1) {
            testing::WriteFile(path, whole); // the writer finishes during the first read
        }
        return bytes;
    });
    EXPECT_EQ(cache.Get(file), nullptr) << "half a file cleaned";
    const Bytes* piece = cache.Get(file);
    EXPECT_EQ(reads, 2) << "the piece read half-written was kept for the whole file";
    ASSERT_NE(piece, nullptr);
    // Get hands back the cleaned bytes, not the raw file.
    EXPECT_EQ(*piece, CleanMidi(whole));
    cache.Get(file);
    EXPECT_EQ(reads, 2) << "the whole file, unchanged since, was read again";
}

} // namespace
} // namespace music
