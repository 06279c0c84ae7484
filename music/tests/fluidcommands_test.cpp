// The command layer's whole lifecycle against the real FluidSynth, rendered to memory.
#include "commandtext.h"
#include "fluidprobe.h"
#include "midibuilder.h"
#include "support.h"
#include "systemcommands.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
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
// Far above what any command takes (the benchmark measures that): a command that waits for
// the file, the SoundFont or the audio device blows through it.
constexpr auto kHoldLimit = 50ms;
constexpr float kAudible = 0.01f; // RMS of an organ note at velocity 100 is far above
constexpr float kSilent = 1e-4f;

// Sends commands as the game does and remembers the longest any of them held the caller.
struct Caller {
    CommandLayer& layer;
    Clock::duration longest{};
    int Send(std::string_view text) {
        const auto start = Clock::now();
        const int result = layer.Send(text);
        longest = std::max(longest, Clock::now() - start);
        return result;
    }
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
    EXPECT_LT(caller.longest, kHoldLimit);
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
        const auto cpuBefore = testing::ProcessCpuTime();
        std::this_thread::sleep_for(100ms);
        const auto idleCpu = testing::ProcessCpuTime() - cpuBefore;
        const std::string printed = capture.Finish();

        EXPECT_FALSE(afterTicks.open);
        EXPECT_EQ(printed, "");
        EXPECT_LT(caller.longest, kHoldLimit);
        EXPECT_LT(idleCpu, 40ms); // a spinning thread would take the whole 100 ms

        std::filesystem::remove_all(file);
        testing::WriteFile(file, testing::OrganTune());
        caller.Send(kCloseCommand);
        caller.Tick();
        EXPECT_GT(testing::Rms(RenderSeconds(layer, 0.25)), kAudible);
        caller.EndOfRace();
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
    EXPECT_LT(caller.longest, kHoldLimit);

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

// Sets (or with nullopt, removes) an environment variable for as long as it lives. Make one
// only while the process runs no thread of the layer's.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(saved_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> saved_;
};

std::size_t ThreadCount() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

TEST_F(FluidCommands, WithoutASoundServerTheTicksFailQuietlyAndIdly) {
    ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir / "no-socket").string());
    FluidOptions options;
    options.file = file;
    options.deviceRetryDelay = 300ms;
    testing::FluidProbe layer(options);
    layer.Inspect(); // the SoundFont is loaded, so that CPU time below is the ticks' alone
    Caller caller{layer};
    testing::OutputCapture capture;
    const auto cpuBefore = testing::ProcessCpuTime();
    for (int i = 0; i < 64; ++i) { // one second of ticks
        caller.Tick();
        std::this_thread::sleep_for(15625us); // 64 ticks a second
    }
    const auto state = layer.Inspect();
    caller.EndOfRace();
    const auto cpu = testing::ProcessCpuTime() - cpuBefore;
    const std::string printed = capture.Finish();
    EXPECT_FALSE(state.open || state.device);
    EXPECT_EQ(printed, "");
    EXPECT_LT(caller.longest, kHoldLimit);
    EXPECT_LT(cpu, 150ms);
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
        // The program must be gone within half a second of its quit button.
        EXPECT_LT(Clock::now() - start, 250ms) << c.name;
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
        ScopedEnv server("PULSE_SERVER", "unix:" + socketPath.string());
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
        EXPECT_LT(Clock::now() - start, 250ms);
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
    ScopedEnv defaultServer("PULSE_SERVER", std::nullopt);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.string());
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

TEST(SystemCommands, AnswersAtOnceWithoutTouchingTheDevice) {
    const auto start = Clock::now();
    {
        auto layer = MakeSystemCommandLayer();
        EXPECT_EQ(layer->Send(kPlayCommand), kAliasNotOpen);
        EXPECT_EQ(layer->Send(kCloseCommand), kAliasNotOpen);
        EXPECT_EQ(layer->Send("open"), kUnrecognisedCommand);
    }
    EXPECT_LT(Clock::now() - start, 100ms);
}

} // namespace
} // namespace music
