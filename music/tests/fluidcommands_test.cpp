// The command layer's whole lifecycle against the real FluidSynth, rendered to memory.
#include "music/commandtext.h"
#include "music/fluidlibrary.h"
#include "music/midifile.h"
#include "music/systemcommands.h"
#include "music/tests/fluidprobe.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace music {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Bytes;

constexpr std::size_t kRate = 44100; // FluidSynth's default
constexpr int kTicksPerSecond = 960; // the test tunes: 480 per quarter at 120 per minute
// Only for a hang: no load makes a command, an end or a read take this long.
constexpr auto kHang = 5s;
constexpr float kAudible = 0.01f; // RMS of an organ note at velocity 100 is far above
constexpr float kSilent = 1e-4f;
// How much sound a stop may leave: FluidSynth fades a voice it turns off over a few
// milliseconds instead of clicking.
constexpr std::size_t kStopFadeMs = 5;

// Sends commands as the game does.
struct Caller {
    CommandLayer& layer;
    int Send(std::string_view text) { return layer.Send(text); }
    void Tick() {
        Send(kOpenCommand);
        Send(kPlayCommand);
    }
    void EndOfRace() {
        for (int i = 0; i < 2; ++i) { // the tick, then the race window's unload
            Send(kStopCommand);
            Send(kCloseCommand);
        }
    }
};

FluidOptions RenderOptions(const std::filesystem::path& file) {
    FluidOptions options;
    options.file = file;
    options.audioDrivers = {};
    return options;
}

// FluidSynth's own functions, a few of them watched or made to fail, so that a test sees what
// the worker asks of the library. Static: a worker thread left behind may still call them.
struct LibraryCalls {
    static inline std::mutex mutex;
    static inline int driverAttempts = 0;
    static inline int driversMade = 0;
    static inline bool fakeDriver = false; // "starts" a driver that plays nowhere
    static inline bool failDriver = false;
    static inline bool failAddMem = false;
    static inline bool failNewPlayer = false;
    static inline std::vector<std::string> released;

    LibraryCalls() { Reset(); }
    ~LibraryCalls() { Reset(); }
    static void Reset() {
        std::lock_guard lock(mutex);
        driverAttempts = driversMade = 0;
        fakeDriver = failDriver = failAddMem = failNewPlayer = false;
        released.clear();
    }
    static std::vector<std::string> Released() {
        std::lock_guard lock(mutex);
        return released;
    }
    template <typename T> static T Get(const T& value) {
        std::lock_guard lock(mutex);
        return value;
    }
    template <typename T> static void Set(T& flag, T value) {
        std::lock_guard lock(mutex);
        flag = value;
    }

    static const FluidLibrary* Watched() {
        static const FluidLibrary watched = [] {
            FluidLibrary lib = *Fluid();
            lib.new_fluid_audio_driver2 = [](fluid_settings_t* settings, fluid_audio_func_t render,
                                             void* data) -> fluid_audio_driver_t* {
                std::unique_lock lock(mutex);
                ++driverAttempts;
                if (failDriver) {
                    return nullptr;
                }
                if (fakeDriver) {
                    ++driversMade;
                    return reinterpret_cast<fluid_audio_driver_t*>(&driversMade);
                }
                lock.unlock();
                fluid_audio_driver_t* driver =
                    Fluid()->new_fluid_audio_driver2(settings, render, data);
                lock.lock();
                driversMade += driver != nullptr;
                return driver;
            };
            lib.delete_fluid_audio_driver = [](fluid_audio_driver_t* driver) {
                std::unique_lock lock(mutex);
                released.push_back("driver");
                if (driver != reinterpret_cast<fluid_audio_driver_t*>(&driversMade)) {
                    lock.unlock();
                    Fluid()->delete_fluid_audio_driver(driver);
                }
            };
            lib.new_fluid_player = [](fluid_synth_t* synth) -> fluid_player_t* {
                return Get(failNewPlayer) ? nullptr : Fluid()->new_fluid_player(synth);
            };
            lib.fluid_player_add_mem = [](fluid_player_t* player, const void* bytes,
                                          std::size_t size) {
                return Get(failAddMem) ? FLUID_FAILED
                                       : Fluid()->fluid_player_add_mem(player, bytes, size);
            };
            lib.delete_fluid_player = [](fluid_player_t* player) {
                {
                    std::lock_guard lock(mutex);
                    released.push_back("player");
                }
                Fluid()->delete_fluid_player(player);
            };
            return lib;
        }();
        return &watched;
    }
};

// Holds the worker inside its first read of the music file, after the bytes are read, until
// let go: commands sent meanwhile meet a worker that has not yet handled that open.
class HeldRead {
public:
    HeldRead() : state_(std::make_shared<State>()) {}
    ~HeldRead() { LetGo(); }
    FileReader Reader() const {
        return [state = state_](const std::filesystem::path& path) {
            auto bytes = ReadBoundedFile(path, kMaxMidiFileBytes);
            std::unique_lock lock(state->mutex);
            if (++state->reads == 1) {
                state->held = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->letGo; });
            }
            return bytes;
        };
    }
    bool WaitHeld() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, kHang, [&] { return state_->held; });
    }
    void LetGo() {
        std::lock_guard lock(state_->mutex);
        state_->letGo = true;
        state_->changed.notify_all();
    }
    int Reads() const {
        std::lock_guard lock(state_->mutex);
        return state_->reads;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int reads = 0;
        bool held = false;
        bool letGo = false;
    };
    std::shared_ptr<State> state_;
};

// Loudest sample once FluidSynth's few-millisecond fade of a voice turned off is over.
float PeakAfterFade(const std::vector<float>& sound) {
    constexpr std::size_t kFade = 2 * kRate / 100;
    return sound.size() > kFade ? testing::Peak(std::span(sound).subspan(kFade)) : 0.0f;
}

std::vector<float> RenderSeconds(testing::FluidProbe& layer, double seconds) {
    return layer.Render(static_cast<std::size_t>(seconds * kRate));
}

class FluidCommands : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::filesystem::path file = dir / "f1.mid";
    void SetUp() override { testing::WriteFile(file, testing::OrganTune()); }
};

TEST_F(FluidCommands, ARaceFromTheFirstTickToTheResultsWindow) {
    testing::FluidProbe layer(RenderOptions(file));
    Caller caller{layer};
    // The first tick comes while the SoundFont may still be loading.
    caller.Tick();
    int lastTick = -1;
    for (int quarter = 0; quarter < 6; ++quarter) { // 1.5 s of a 2 s tune
        for (int i = 0; i < 16; ++i) {
            caller.Tick();
        }
        const auto sound = RenderSeconds(layer, 0.25);
        EXPECT_GT(testing::Rms(sound), kAudible) << "quarter " << quarter;
        const auto state = layer.Inspect();
        EXPECT_TRUE(state.open && state.playing && state.soundFont && !state.device);
        EXPECT_GT(state.tick, lastTick) << "the ticks' opens and plays restarted the piece";
        lastTick = state.tick;
    }
    EXPECT_NEAR(lastTick, 1.5 * kTicksPerSecond, 50);

    EXPECT_EQ(layer.Send(kStopCommand), 0);
    EXPECT_EQ(layer.Send(kCloseCommand), 0);
    EXPECT_EQ(layer.Send(kStopCommand), kAliasNotOpen);
    EXPECT_EQ(layer.Send(kCloseCommand), kAliasNotOpen);
    caller.EndOfRace(); // the quit button's pair as well
    EXPECT_LT(PeakAfterFade(RenderSeconds(layer, 0.25)), kSilent);
    EXPECT_FALSE(layer.Inspect().open);
}

TEST_F(FluidCommands, AClosedAliasRefusesAndAnOpenOneIsNotReopened) {
    testing::FluidProbe layer(RenderOptions(file));
    // The race window closed before its first tick.
    EXPECT_EQ(layer.Send(kStopCommand), kAliasNotOpen);
    EXPECT_EQ(layer.Send(kCloseCommand), kAliasNotOpen);
    EXPECT_EQ(layer.Send(kPlayCommand), kAliasNotOpen);
    EXPECT_FALSE(layer.Inspect().open);
    EXPECT_LT(testing::Peak(RenderSeconds(layer, 0.1)), kSilent);

    EXPECT_EQ(layer.Send(kOpenCommand), 0);
    EXPECT_EQ(layer.Send(kPlayCommand), 0);
    RenderSeconds(layer, 0.5);
    const int before = layer.Inspect().tick;
    EXPECT_EQ(layer.Send(kOpenCommand), kAliasInUse);
    EXPECT_EQ(layer.Send("play other"), kUnrecognisedCommand);
    EXPECT_EQ(layer.Send("close"), kUnrecognisedCommand);
    const auto state = layer.Inspect();
    EXPECT_TRUE(state.open && state.playing);
    EXPECT_EQ(state.tick, before);
    EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
}

TEST_F(FluidCommands, StopSilencesAndPlayGoesOnFromThere) {
    testing::FluidProbe layer(RenderOptions(file));
    layer.Send(kOpenCommand);
    EXPECT_EQ(layer.Inspect().tick, 0);
    layer.Send(kPlayCommand);
    RenderSeconds(layer, 0.6);
    layer.Send(kStopCommand);
    const int stoppedAt = layer.Inspect().tick;
    EXPECT_NEAR(stoppedAt, 0.6 * kTicksPerSecond, 30);
    // All sounds off: no note hangs on, not even its release.
    EXPECT_LT(PeakAfterFade(RenderSeconds(layer, 0.3)), kSilent);
    EXPECT_EQ(layer.Inspect().tick, stoppedAt);
    EXPECT_FALSE(layer.Inspect().playing);

    // The note cut off at the stop does not come back; the next one, due at 1 s, sounds.
    layer.Send(kPlayCommand);
    const auto resumed = RenderSeconds(layer, 0.6);
    const std::size_t dueAt = static_cast<std::size_t>(0.4 * kRate) * 2;
    EXPECT_LT(testing::Peak(std::span(resumed).first(dueAt - 2 * kRate / 100)), kSilent);
    EXPECT_GT(testing::Rms(std::span(resumed).subspan(dueAt)), kAudible);
    EXPECT_NEAR(layer.Inspect().tick, stoppedAt + 0.6 * kTicksPerSecond, 30);
}

TEST_F(FluidCommands, ThePieceBeginsAgainAtItsEnd) {
    testing::FluidProbe layer(RenderOptions(file));
    layer.Send(kOpenCommand);
    layer.Send(kPlayCommand);
    int highest = 0;
    for (int quarter = 0; quarter < 12; ++quarter) { // 3 s of a 2 s tune
        EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible) << "quarter " << quarter;
        highest = std::max(highest, layer.Inspect().tick);
    }
    EXPECT_GE(highest, 1.75 * kTicksPerSecond);
    EXPECT_NEAR(layer.Inspect().tick, 1.0 * kTicksPerSecond, 50);
    EXPECT_TRUE(layer.Inspect().playing);
}

TEST_F(FluidCommands, CloseReleasesAndALaterOpenStartsAtTheBeginning) {
    testing::FluidProbe layer(RenderOptions(file));
    layer.Send(kOpenCommand);
    layer.Send(kPlayCommand);
    RenderSeconds(layer, 1.0);
    layer.Send(kStopCommand);
    layer.Send(kCloseCommand);
    EXPECT_FALSE(layer.Inspect().open);
    EXPECT_EQ(layer.Send(kOpenCommand), 0);
    EXPECT_EQ(layer.Inspect().tick, 0);
    layer.Send(kPlayCommand);
    EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
    EXPECT_NEAR(layer.Inspect().tick, 0.25 * kTicksPerSecond, 30);
}

TEST_F(FluidCommands, TheFileIsLookedUpInTheCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    FluidOptions options;
    options.audioDrivers = {};
    testing::FluidProbe layer(options);
    layer.Send(kOpenCommand);
    const bool opened = layer.Inspect().open;
    std::filesystem::current_path(previous);
    EXPECT_TRUE(opened);
}

// FluidSynth 2.3.1 cannot load this itself (running status after a meta and a sysex event,
// as many files in the wild have it), and its looping player would retry it for ever.
TEST_F(FluidCommands, RunningStatusAfterMetaAndSysexPlays) {
    testing::Track t;
    t.Event(0, {0xC0, 19}).Event(0, {0x90, 60, 120});
    t.Event(0, {0xFF, 0x01, 0x01, 'x'}).Event(0, {67, 120});
    t.Event(0, {0xF0, 0x02, 0x7E, 0xF7}).Event(0, {72, 120});
    t.Event(960, {0x80, 60, 0}).Event(0, {0x80, 67, 0}).Event(0, {0x80, 72, 0}).End();
    testing::WriteFile(file, testing::Smf(0, 480, {t}));
    testing::FluidProbe layer(RenderOptions(file));
    layer.Send(kOpenCommand);
    layer.Send(kPlayCommand);
    EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.5)), kAudible);
    EXPECT_NEAR(layer.Inspect().tick, 0.5 * kTicksPerSecond, 30);
}

Bytes Noise(std::size_t n) {
    std::mt19937 random(99);
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<unsigned char>(random());
    }
    return b;
}

// Each bad f1.mid, made in place of the good one.
struct BadFile {
    std::string name;
    void (*make)(const std::filesystem::path& file);
};

const BadFile kBadFiles[] = {
    {"missing", [](const std::filesystem::path&) {}},
    {"empty", [](const std::filesystem::path& f) { testing::WriteFile(f, {}); }},
    {"random bytes", [](const std::filesystem::path& f) { testing::WriteFile(f, Noise(3000)); }},
    {"truncated mid-track",
     [](const std::filesystem::path& f) {
         Bytes b = testing::OrganTune();
         b.resize(b.size() / 2);
         testing::WriteFile(f, b);
     }},
    {"valid header over garbage",
     [](const std::filesystem::path& f) {
         Bytes b = testing::Header(1, 2, 480);
         const Bytes n = Noise(500);
         b.insert(b.end(), n.begin(), n.end());
         testing::WriteFile(f, b);
     }},
    {"format 2",
     [](const std::filesystem::path& f) {
         Bytes b = testing::OrganTune();
         b[9] = 2;
         testing::WriteFile(f, b);
     }},
    {"track count with a high byte",
     [](const std::filesystem::path& f) {
         Bytes b = testing::OrganTune();
         b[10] = 1;
         testing::WriteFile(f, b);
     }},
    {"64 MB",
     [](const std::filesystem::path& f) {
         testing::WriteFile(f, testing::OrganTune());
         std::filesystem::resize_file(f, 64u << 20);
     }},
    {"a directory", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }},
    {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
    {"a link to /dev/zero",
     [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }},
};

TEST_F(FluidCommands, EveryBadFileFailsQuietlyAndTheRightOneThenPlays) {
    testing::FluidProbe layer(RenderOptions(file));
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        std::filesystem::remove_all(file);
        bad.make(file);

        Caller caller{layer};
        testing::OutputCapture capture;
        for (int i = 0; i < 32; ++i) {
            caller.Tick();
        }
        const auto afterTicks = layer.Inspect();
        caller.EndOfRace();
        layer.Inspect();
        // With nothing sent, the worker sleeps: a spinning one would wake thousands of times.
        const auto wakeups = layer.Wakeups();
        std::this_thread::sleep_for(100ms);
        const auto idleWakeups = layer.Wakeups() - wakeups;
        const std::string printed = capture.Finish();

        EXPECT_FALSE(afterTicks.open);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(idleWakeups, 0u);

        std::filesystem::remove_all(file);
        testing::WriteFile(file, testing::OrganTune());
        caller.Send(kCloseCommand);
        caller.Tick();
        EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
        caller.EndOfRace();
    }
}

// Without a piece to play the ticks' opens do not wake the worker each: the file is looked at
// again a few times a second, often enough for one that appears mid-race to play within half a
// second of it.
TEST_F(FluidCommands, WithoutAPieceTheFileIsLookedAtAFewTimesASecondAndOneThatComesPlays) {
    for (const BadFile& bad : {kBadFiles[0], kBadFiles[2]}) { // missing, and one that won't clean
        SCOPED_TRACE(bad.name);
        std::filesystem::remove_all(file);
        bad.make(file);
        testing::FluidProbe layer(RenderOptions(file));
        Caller caller{layer};
        const auto wakeups = layer.Wakeups();
        const auto start = Clock::now();
        while (Clock::now() < start + 1s) {
            caller.Tick();
            std::this_thread::sleep_for(15625us);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Five looks a second, each woken by its open and perhaps once more by that tick's play.
        EXPECT_LE(layer.Wakeups() - wakeups, 2 * (5 * seconds + 1)) << "in " << seconds << " s";

        // It appears just after a look, the longest wait there can be for the next.
        const auto other = dir / "f1.mid.new";
        testing::WriteFile(other, testing::OrganTune());
        const auto looks = layer.Wakeups();
        while (layer.Wakeups() == looks && Clock::now() < start + kHang) {
            caller.Tick();
            std::this_thread::sleep_for(15625us);
        }
        std::filesystem::remove_all(file);
        std::filesystem::rename(other, file);
        const auto appeared = Clock::now();
        while (Clock::now() < appeared + 500ms) {
            caller.Tick();
            std::this_thread::sleep_for(15625us);
        }
        // Whatever was taken by now has its turn before this look: the open and play of a tick
        // within the half second, however long the SoundFont takes to load.
        const auto state = layer.Inspect();
        EXPECT_TRUE(state.open && state.playing) << "not opened within half a second";
        EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
    }
}

TEST_F(FluidCommands, WithoutASoundFontOpensFailQuietlyUntilOneIsThere) {
    testing::WriteFile(dir / "broken.sf2", Noise(10000));
    FluidOptions options = RenderOptions(file);
    options.soundFonts = {dir / "broken.sf2", dir / "gm.sf2"};
    testing::FluidProbe layer(options);
    Caller caller{layer};
    testing::OutputCapture capture;
    for (int i = 0; i < 64; ++i) {
        caller.Tick();
    }
    const auto state = layer.Inspect();
    caller.EndOfRace();
    const std::string printed = capture.Finish();
    EXPECT_FALSE(state.soundFont || state.open);
    EXPECT_EQ(printed, "");

    std::filesystem::path installed;
    for (const auto& candidate : DefaultSoundFonts()) {
        if (std::filesystem::exists(candidate)) {
            installed = candidate;
            break;
        }
    }
    ASSERT_FALSE(installed.empty()) << "no General MIDI SoundFont installed";
    std::filesystem::create_symlink(installed, dir / "gm.sf2");
    caller.Tick();
    EXPECT_TRUE(layer.Inspect().soundFont);
    EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
}

std::size_t ThreadCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

TEST_F(FluidCommands, WithoutASoundServerTheTicksFailQuietlyAndCostNoFileOrDeviceWork) {
    testing::ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir / "no-socket").string());
    ASSERT_NE(Fluid(), nullptr);
    LibraryCalls calls;
    FluidOptions options;
    options.file = file;
    options.library = LibraryCalls::Watched();
    options.deviceRetryDelay = 1h;
    auto reads = std::make_shared<std::atomic<int>>(0);
    options.readFile = [reads](const std::filesystem::path& path) {
        ++*reads;
        return ReadBoundedFile(path, kMaxMidiFileBytes);
    };
    testing::FluidProbe layer(options);
    Caller caller{layer};
    testing::OutputCapture capture;
    SessionState state;
    for (int i = 0; i < 64; ++i) { // a second of ticks, each open handled before the next
        caller.Tick();
        state = layer.Inspect();
    }
    caller.EndOfRace();
    const std::string printed = capture.Finish();
    EXPECT_FALSE(state.open || state.device);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(*reads, 1) << "f1.mid read again while unchanged";
    EXPECT_EQ(LibraryCalls::Get(LibraryCalls::driverAttempts), 2)
        << "each driver tried once within the retry delay";
    EXPECT_EQ(LibraryCalls::Get(LibraryCalls::driversMade), 0);
}

TEST_F(FluidCommands, DestructionIsQuickEvenWhileTheSoundFontLoads) {
    enum class Sent { Nothing, Open, OpenAndPlay };
    struct Case {
        const char* name;
        Sent sent;
        std::chrono::milliseconds wait; // the SoundFont takes some 40 ms or more to load
    };
    for (const Case& c : {Case{"fresh", Sent::Nothing, 0ms}, Case{"loading", Sent::Open, 15ms},
                          Case{"playing", Sent::OpenAndPlay, 0ms}}) {
        auto layer = std::make_unique<testing::FluidProbe>(RenderOptions(file));
        if (c.sent != Sent::Nothing) {
            layer->Send(kOpenCommand);
        }
        if (c.sent == Sent::OpenAndPlay) {
            layer->Send(kPlayCommand);
            RenderSeconds(*layer, 0.1);
        }
        std::this_thread::sleep_for(c.wait);
        const auto start = Clock::now();
        layer.reset();
        // Bounded by the end's own short wait, whatever the worker is doing.
        EXPECT_LT(Clock::now() - start, kHang) << c.name;
    }
}

TEST_F(FluidCommands, AnAudioServerThatNeverAnswersDoesNotHoldTheEnd) {
    // It takes connections and never answers them: libpulse waits 30 s before it gives up.
    const auto socketPath = dir / "mute-server";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    const std::size_t threadsBefore = ThreadCount();
    {
        testing::ScopedEnv server("PULSE_SERVER", "unix:" + socketPath.string());
        FluidOptions options;
        options.file = file;
        options.audioDrivers = {"pulseaudio"};
        auto layer = std::make_unique<testing::FluidProbe>(options);
        Caller caller{*layer};
        caller.Tick();
        pollfd waiting{.fd = listener, .events = POLLIN, .revents = 0};
        ASSERT_EQ(::poll(&waiting, 1, 5000), 1) << "the open never reached the audio server";
        caller.EndOfRace();
        const auto start = Clock::now();
        layer.reset();
        // libpulse would hold a joining end for 30 s.
        EXPECT_LT(Clock::now() - start, kHang);
        // The closed listener resets the connection, and the thread left behind ends.
        ::close(listener);
        const auto deadline = Clock::now() + 5s;
        while (ThreadCount() > threadsBefore && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

TEST_F(FluidCommands, AnAudioServerOutOfReachPrintsNothing) {
    // libpulse complains on standard error of a runtime folder that is not the user's own.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const auto runtime = dir / "someone-elses";
    std::filesystem::create_directory(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    testing::ScopedEnv defaultServer("PULSE_SERVER", std::nullopt);
    testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.string());
    FluidOptions options;
    options.file = file;
    testing::OutputCapture capture;
    {
        testing::FluidProbe layer(options);
        Caller caller{layer};
        caller.Tick();
        layer.Inspect(); // the open, with both audio drivers tried, has run its course
        caller.EndOfRace();
    }
    EXPECT_EQ(capture.Finish(), "");
}

// A layer whose worker is held inside the open just sent, after it read f1.mid.
std::unique_ptr<testing::FluidProbe> OpenHeld(HeldRead& held, const std::filesystem::path& file) {
    FluidOptions options = RenderOptions(file);
    options.readFile = held.Reader();
    auto layer = std::make_unique<testing::FluidProbe>(options);
    EXPECT_EQ(layer->Send(kOpenCommand), 0);
    EXPECT_TRUE(held.WaitHeld()) << "the worker never read f1.mid";
    return layer;
}

TEST_F(FluidCommands, EveryCommandIsAnsweredWhileTheWorkerIsBusy) {
    HeldRead held;
    auto layer = OpenHeld(held, file);
    // The worker is inside the open: every answer must come from the caller's thread alone.
    auto answers = std::async(std::launch::async, [&] {
        return std::vector<int>{layer->Send(kPlayCommand),  layer->Send(kOpenCommand),
                                layer->Send(kStopCommand),  layer->Send(kCloseCommand),
                                layer->Send(kCloseCommand), layer->Send(kOpenCommand)};
    });
    const bool answered = answers.wait_for(kHang) == std::future_status::ready;
    held.LetGo();
    ASSERT_TRUE(answered) << "a command waited for the worker's open";
    EXPECT_EQ(answers.get(), (std::vector<int>{0, kAliasInUse, 0, 0, kAliasNotOpen, 0}));
    EXPECT_TRUE(layer->Inspect().open);
}

TEST_F(FluidCommands, ALateFailedOpenLeavesTheNewerOpenAlone) {
    // A failing file, its close and a good file, all before the worker handled the first open.
    testing::WriteFile(file, Noise(3000));
    HeldRead held;
    auto layer = OpenHeld(held, file);
    EXPECT_EQ(layer->Send(kCloseCommand), 0);
    testing::WriteFile(file, testing::OrganTune());
    EXPECT_EQ(layer->Send(kOpenCommand), 0);
    EXPECT_EQ(layer->Send(kPlayCommand), 0);
    held.LetGo();
    RenderSeconds(*layer, 0.5);
    const auto before = layer->Inspect();
    EXPECT_TRUE(before.open && before.playing);
    EXPECT_EQ(held.Reads(), 2);

    // The first open's failure freed nothing: the alias is still in use, the piece goes on.
    EXPECT_EQ(layer->Send(kOpenCommand), kAliasInUse);
    EXPECT_EQ(layer->Send(kPlayCommand), 0);
    EXPECT_GT(testing::Rms(RenderSeconds(*layer, 0.25)), kAudible);
    EXPECT_NEAR(layer->Inspect().tick, before.tick + 0.25 * kTicksPerSecond, 30)
        << "the piece restarted";
}

// A piano chord held by the sustain pedal: its keys are up, and it would ring for seconds.
Bytes PedalledPiano() {
    testing::Track t;
    t.Event(0, {0xC0, 0}).Event(0, {0xB0, 64, 127});
    t.Event(0, {0x90, 48, 127}).Event(0, {0x90, 55, 127}).Event(0, {0x90, 60, 127});
    t.Event(240, {0x80, 48, 0}).Event(0, {0x80, 55, 0}).Event(0, {0x80, 60, 0});
    t.End(3600); // four seconds
    return testing::Smf(0, 480, {t});
}

TEST_F(FluidCommands, SilenceFollowsStopWithinMillisecondsOfSound) {
    struct Case {
        const char* name;
        Bytes piece;
    };
    for (const Case& c : {Case{"organ, keys held", testing::OrganTune()},
                          Case{"piano, pedal down", PedalledPiano()}}) {
        testing::WriteFile(file, c.piece);
        testing::FluidProbe layer(RenderOptions(file));
        layer.Send(kOpenCommand);
        layer.Send(kPlayCommand);
        const auto playing = RenderSeconds(layer, 0.4);
        EXPECT_GT(testing::Rms(std::span(playing).last(2 * kRate / 10)), kAudible) << c.name;
        layer.Send(kStopCommand);
        const auto stopped = RenderSeconds(layer, 0.5);
        // Counted in samples: the voices' own few-millisecond fade, then nothing.
        const std::size_t fade = 2 * kRate * kStopFadeMs / 1000;
        EXPECT_LT(testing::Peak(std::span(stopped).subspan(fade)), kSilent) << c.name;
    }
}

TEST_F(FluidCommands, TheDeviceGoesBeforeThePieceAtCloseAndAtTheEnd) {
    ASSERT_NE(Fluid(), nullptr);
    LibraryCalls calls;
    LibraryCalls::Set(LibraryCalls::fakeDriver, true);
    FluidOptions options = RenderOptions(file);
    options.audioDrivers = {"pulseaudio"};
    options.library = LibraryCalls::Watched();
    {
        testing::FluidProbe layer(options);
        layer.Send(kOpenCommand);
        layer.Send(kPlayCommand);
        EXPECT_TRUE(layer.Inspect().device);
        layer.Send(kStopCommand);
        layer.Send(kCloseCommand);
        layer.Inspect();
        EXPECT_EQ(LibraryCalls::Released(), (std::vector<std::string>{"driver", "player"}));
        layer.Send(kOpenCommand);
        layer.Send(kPlayCommand);
        EXPECT_TRUE(layer.Inspect().device);
    } // ended while playing
    const auto deadline = Clock::now() + kHang;
    while (LibraryCalls::Released().size() < 4 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(LibraryCalls::Released(),
              (std::vector<std::string>{"driver", "player", "driver", "player"}));
}

TEST_F(FluidCommands, AnOpenFailsQuietlyWhenFluidSynthRefusesAStep) {
    ASSERT_NE(Fluid(), nullptr);
    struct Case {
        const char* name;
        bool* fault;
    };
    for (const Case& c : {Case{"no player", &LibraryCalls::failNewPlayer},
                          Case{"the piece refused", &LibraryCalls::failAddMem},
                          Case{"no audio driver", &LibraryCalls::failDriver}}) {
        LibraryCalls calls;
        LibraryCalls::Set(LibraryCalls::fakeDriver, true);
        LibraryCalls::Set(*c.fault, true);
        FluidOptions options = RenderOptions(file);
        options.audioDrivers = {"pulseaudio"};
        options.deviceRetryDelay = 0ms;
        options.library = LibraryCalls::Watched();
        testing::FluidProbe layer(options);
        EXPECT_EQ(layer.Send(kOpenCommand), 0) << c.name;
        const auto failed = layer.Inspect();
        EXPECT_FALSE(failed.open || failed.device) << c.name;
        // The alias was given back: the next tick's open is taken, and with the fault gone it
        // plays.
        LibraryCalls::Set(*c.fault, false);
        EXPECT_EQ(layer.Send(kOpenCommand), 0) << c.name;
        EXPECT_EQ(layer.Send(kPlayCommand), 0) << c.name;
        const auto opened = layer.Inspect();
        EXPECT_TRUE(opened.open && opened.device && opened.playing) << c.name;
    }
}

TEST_F(FluidCommands, AFailedDeviceIsTriedAgainOnlyAfterTheRetryDelay) {
    ASSERT_NE(Fluid(), nullptr);
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        std::chrono::milliseconds pause; // between the opens
        int attempts;
    };
    for (const Case& c :
         {Case{"within the delay", 1h, 0ms, 1}, Case{"after the delay", 100ms, 150ms, 5},
          Case{"no delay", 0ms, 0ms, 5}}) {
        LibraryCalls calls;
        LibraryCalls::Set(LibraryCalls::failDriver, true);
        FluidOptions options = RenderOptions(file);
        options.audioDrivers = {"pulseaudio"};
        options.deviceRetryDelay = c.delay;
        options.library = LibraryCalls::Watched();
        testing::FluidProbe layer(options);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(layer.Send(kOpenCommand), 0) << c.name << ", open " << i;
            EXPECT_FALSE(layer.Inspect().open) << c.name;
            std::this_thread::sleep_for(c.pause);
        }
        EXPECT_EQ(LibraryCalls::Get(LibraryCalls::driverAttempts), c.attempts) << c.name;
    }
}

// The player's and the synth's steps in one log, over a device that plays nowhere: with a device
// running nothing renders to memory, so what the worker asks of FluidSynth is all there is to see.
struct PlayerSteps {
    static inline std::mutex mutex;
    static inline std::vector<std::string> steps;
    static inline int device = 0; // its address stands for the driver

    PlayerSteps() { Clear(); }
    ~PlayerSteps() { Clear(); }
    static void Clear() {
        std::lock_guard lock(mutex);
        steps.clear();
    }
    static std::vector<std::string> Steps() {
        std::lock_guard lock(mutex);
        return steps;
    }
    static void Log(const char* step) {
        std::lock_guard lock(mutex);
        steps.emplace_back(step);
    }

    static const FluidLibrary* Library() {
        static const FluidLibrary library = [] {
            FluidLibrary lib = *Fluid();
            lib.new_fluid_audio_driver2 = [](fluid_settings_t*, fluid_audio_func_t, void*) {
                return reinterpret_cast<fluid_audio_driver_t*>(&device);
            };
            lib.delete_fluid_audio_driver = [](fluid_audio_driver_t*) {};
            lib.fluid_player_play = [](fluid_player_t* player) {
                Log("play");
                return Fluid()->fluid_player_play(player);
            };
            lib.fluid_player_stop = [](fluid_player_t* player) {
                Log("stop");
                return Fluid()->fluid_player_stop(player);
            };
            lib.fluid_synth_all_sounds_off = [](fluid_synth_t* synth, int channel) {
                Log("sounds off");
                return Fluid()->fluid_synth_all_sounds_off(synth, channel);
            };
            return lib;
        }();
        return &library;
    }
};

// A stop silences at once by itself (not every FluidSynth's player stop does), and with a device
// running a second time a little later, for a note the player sent while the stop landed. A play
// that comes before that must call it off: it would silence the first notes of the piece going on.
TEST_F(FluidCommands, APlayRightAfterAStopIsNotSilencedByTheStopsSecondSilence) {
    ASSERT_NE(Fluid(), nullptr);
    PlayerSteps steps;
    FluidOptions options = RenderOptions(file);
    options.audioDrivers = {"pulseaudio"};
    options.library = PlayerSteps::Library();
    testing::FluidProbe layer(options);
    layer.Send(kOpenCommand);
    layer.Send(kPlayCommand);
    ASSERT_TRUE(layer.Inspect().device);
    PlayerSteps::Clear();
    // Both in one burst: the worker handles the play right after the stop.
    layer.Send(kStopCommand);
    layer.Send(kPlayCommand);
    layer.Inspect();
    // Left pending, the second silence falls due within 50 ms of the inspection above, which
    // came after the stop was handled; the worker carries out a due silence before any command.
    std::this_thread::sleep_for(60ms);
    const auto state = layer.Inspect();
    EXPECT_TRUE(state.open && state.playing);
    EXPECT_EQ(PlayerSteps::Steps(), (std::vector<std::string>{"stop", "sounds off", "play"}));
}

TEST(SystemCommands, AnswersWithoutTouchingTheDevice) {
    // Made, asked and ended without an open: no device, no file and no SoundFont is touched,
    // and nothing waits for FluidSynth to load (EveryCommandIsAnsweredWhileTheWorkerIsBusy
    // holds the worker inside its open to show that exactly).
    const auto start = Clock::now();
    {
        auto layer = MakeSystemCommandLayer();
        EXPECT_EQ(layer->Send(kPlayCommand), kAliasNotOpen);
        EXPECT_EQ(layer->Send(kCloseCommand), kAliasNotOpen);
        EXPECT_EQ(layer->Send("open"), kUnrecognisedCommand);
    }
    EXPECT_LT(Clock::now() - start, kHang);
}

} // namespace
} // namespace music
