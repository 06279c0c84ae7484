// The music through a real, private PulseAudio server, recorded from its sink and measured.
#include "music/commandtext.h"
#include "music/tests/fluidprobe.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace music {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// sox's figures for a raw recording of the sink's monitor.
struct Level {
    double seconds = 0;
    double rms = -1;
    double peak = -1;
};

Level Measure(const std::filesystem::path& raw) {
    const std::string out = testing::CommandOutput(
        "sox -t raw -r 44100 -e signed-integer -b 16 -c 2 " + raw.string() + " -n stat 2>&1");
    auto value = [&](const std::string& label) {
        const auto at = out.find(label);
        return at == std::string::npos ? -1.0 : std::stod(out.substr(at + label.size()));
    };
    return {value("Length (seconds):"), value("RMS     amplitude:"), value("Maximum amplitude:")};
}

// Records the sink's monitor with parecord for about `seconds` while `during` runs. The
// recording holds only what the sink played from the moment parecord connected.
template <typename F>
Level Record(const testing::PrivatePulse& pulse, const std::string& name, F during) {
    const auto raw = pulse.Dir() / (name + ".raw");
    {
        testing::Child recorder({"parecord", "--raw", "--format=s16le", "--rate=44100",
                                 "--channels=2", "--latency-msec=10", "-d",
                                 testing::PrivatePulse::kSink + std::string(".monitor")},
                                {"PULSE_SERVER=" + pulse.ToolServer()}, raw);
        during();
        recorder.Stop(SIGINT);
    }
    return Measure(raw);
}

// Ticks of the race, 64 a second, for `seconds`.
void Race(CommandLayer& layer, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        layer.Send(kOpenCommand);
        layer.Send(kPlayCommand);
        std::this_thread::sleep_for(15625us); // 64 ticks a second
    }
}

constexpr double kAudibleRms = 0.005; // the organ tune plays at about 0.02
constexpr double kSilentPeak = 0.001; // the null sink gives exact zeros when nothing plays
constexpr double kShortest = 0.3;     // seconds a recording must hold to mean anything
constexpr auto kHang = 5s;            // only for a hang: libpulse would hold a joining end 30 s

// The sink's first blocks after idling are long; waits until its monitor delivers promptly.
bool MonitorDelivers(const testing::PrivatePulse& pulse) {
    for (int i = 0; i < 20; ++i) {
        if (Record(pulse, "probe", [] { std::this_thread::sleep_for(300ms); }).seconds > 0.15) {
            return true;
        }
    }
    return false;
}

// How many playback streams this process holds on the server.
int OwnStreams(const testing::PrivatePulse& pulse) {
    const std::string list =
        testing::CommandOutput("pactl -s " + pulse.ToolServer() + " list sink-inputs");
    const std::string own = "application.process.id = \"" + std::to_string(::getpid()) + "\"";
    int count = 0;
    for (auto at = list.find(own); at != std::string::npos; at = list.find(own, at + 1)) {
        ++count;
    }
    return count;
}

TEST(AudioServer, AudibleWhilePlayingSilentAfterStopAndAgainAfterReopen) {
    testing::PrivatePulse pulse;
    testing::ScopedEnv server("PULSE_SERVER", pulse.Server());
    testing::WriteFile(pulse.Dir() / "f1.mid", testing::OrganTune());
    FluidOptions options;
    options.file = pulse.Dir() / "f1.mid";
    options.deviceRetryDelay = 0ms;
    auto layer = std::make_unique<testing::FluidProbe>(options);

    // Before the server is up the music fails quietly; once it is up an open plays.
    Race(*layer, 0.2);
    EXPECT_FALSE(layer->Inspect().open);
    ASSERT_TRUE(pulse.Start()) << "the private PulseAudio did not start";
    ASSERT_TRUE(MonitorDelivers(pulse)) << "the sink's monitor gives no sound";

    Race(*layer, 0.3);
    EXPECT_TRUE(layer->Inspect().device);
    const Level playing = Record(pulse, "playing", [&] { Race(*layer, 1.0); });
    layer->Send(kStopCommand);
    std::this_thread::sleep_for(200ms);
    const Level stopped = Record(pulse, "stopped", [] { std::this_thread::sleep_for(800ms); });
    for (int i = 0; i < 2; ++i) { // the end of the race sends the pair twice
        layer->Send(kStopCommand);
        layer->Send(kCloseCommand);
    }
    EXPECT_FALSE(layer->Inspect().device);

    Race(*layer, 0.3);
    const Level reopened = Record(pulse, "reopened", [&] { Race(*layer, 1.0); });

    EXPECT_GT(playing.seconds, kShortest);
    EXPECT_GT(playing.rms, kAudibleRms);
    EXPECT_GT(stopped.seconds, kShortest);
    EXPECT_GE(stopped.peak, 0.0);
    EXPECT_LT(stopped.peak, kSilentPeak);
    EXPECT_GT(reopened.seconds, kShortest);
    EXPECT_GT(reopened.rms, kAudibleRms);

    // Destroyed while playing through the server.
    const auto start = Clock::now();
    layer.reset();
    EXPECT_LT(Clock::now() - start, kHang);
}

// A close is heard at once, though the stream is taken down a moment later (not while the
// caller draws its next window), and then without any further command. The delay is drawn out
// here so that the whole recording falls inside it: a close that does not silence the piece
// plays on through all of it, however late the recorder connects.
TEST(AudioServer, ACloseIsSilentAtOnceAndGivesTheStreamBackByItself) {
    testing::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << "the private PulseAudio did not start";
    ASSERT_TRUE(MonitorDelivers(pulse)) << "the sink's monitor gives no sound";
    testing::ScopedEnv server("PULSE_SERVER", pulse.Server());
    testing::WriteFile(pulse.Dir() / "f1.mid", testing::OrganTune());
    FluidOptions options;
    options.file = pulse.Dir() / "f1.mid";
    options.audioDrivers = {"pulseaudio"};
    options.deviceRetryDelay = 0ms;
    options.releaseDelay = 3s;
    testing::FluidProbe layer(options);
    Race(layer, 0.3);
    ASSERT_TRUE(layer.Inspect().device);
    ASSERT_EQ(OwnStreams(pulse), 1) << "no stream of ours on the server while playing";
    const Level playing = Record(pulse, "playing", [&] { Race(layer, 0.5); });

    EXPECT_EQ(layer.Send(kCloseCommand), 0); // no stop before it
    const auto closedAt = Clock::now();
    std::this_thread::sleep_for(300ms); // the close taken and what the stream had buffered played
    const Level closed = Record(pulse, "closed", [] { std::this_thread::sleep_for(800ms); });
    const auto recorded = Clock::now() - closedAt;

    EXPECT_GT(playing.rms, kAudibleRms);
    EXPECT_GT(closed.seconds, kShortest);
    EXPECT_GE(closed.peak, 0.0);
    EXPECT_LT(closed.peak, kSilentPeak);
    if (recorded < options.releaseDelay) { // else the release, not the close, may have silenced it
        EXPECT_EQ(OwnStreams(pulse), 1) << "the stream was taken down before its delay";
    }
    const auto deadline = closedAt + options.releaseDelay + kHang;
    while (OwnStreams(pulse) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(OwnStreams(pulse), 0) << "the stream was not given back by itself";
}

// Every close takes the audio driver down while it renders, many times over on a real server:
// each open plays and each close gives the device back. The order of that release (the driver
// before the player) is FluidCommands.TheDeviceGoesBeforeThePieceAtCloseAndAtTheEnd's: the
// system's FluidSynth is not built with the sanitizers, so a freed player touched inside it
// would go unseen here.
TEST(AudioServer, ManyOpenPlayCloseCyclesEachPlayAndReleaseTheDevice) {
    testing::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << "the private PulseAudio did not start";
    testing::ScopedEnv server("PULSE_SERVER", pulse.Server());
    testing::WriteFile(pulse.Dir() / "f1.mid", testing::OrganTune());
    FluidOptions options;
    options.file = pulse.Dir() / "f1.mid";
    options.audioDrivers = {"pulseaudio"};
    options.deviceRetryDelay = 0ms;
    {
        testing::FluidProbe layer(options);
        for (int cycle = 0; cycle < 40; ++cycle) {
            EXPECT_EQ(layer.Send(kOpenCommand), 0) << "cycle " << cycle;
            EXPECT_EQ(layer.Send(kPlayCommand), 0) << "cycle " << cycle;
            const auto state = layer.Inspect();
            EXPECT_TRUE(state.device && state.playing) << "cycle " << cycle;
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + cycle % 7 * 5));
            EXPECT_EQ(layer.Send(kStopCommand), 0) << "cycle " << cycle;
            EXPECT_EQ(layer.Send(kCloseCommand), 0) << "cycle " << cycle;
            EXPECT_FALSE(layer.Inspect().device) << "cycle " << cycle;
        }
    }
}

// The race's ticks on a thread of their own, for as long as it lives, with the longest time a
// command held its caller and every answer that was neither success nor "in use".
class Ticks {
public:
    explicit Ticks(CommandLayer& layer)
        : thread_([this, &layer] {
              while (!stop_) {
                  for (const auto command : {kOpenCommand, kPlayCommand}) {
                      const auto start = Clock::now();
                      const int result = layer.Send(command);
                      const auto took = Clock::now() - start;
                      std::lock_guard lock(mutex_);
                      longest_ = std::max(longest_, took);
                      if (result != 0 && result != kAliasInUse) {
                          odd_.push_back(result);
                      }
                  }
                  std::this_thread::sleep_for(15625us);
              }
          }) {}
    ~Ticks() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Clock::duration Longest() {
        std::lock_guard lock(mutex_);
        return longest_;
    }
    std::vector<int> OddAnswers() {
        std::lock_guard lock(mutex_);
        return odd_;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Clock::duration longest_{};
    std::vector<int> odd_;
    std::thread thread_;
};

// Records the sink's monitor; once the recording runs, calls `open` (which lets the program
// under test reach the server), and gives the seconds from its return to the first sound on the
// sink; nothing if none came within `limit`, or `open` failed. Each sample's time is bounded
// from above by when the recorder had it: the recording starts no later than any moment minus
// what had arrived by then.
std::optional<double> SecondsToSound(const testing::PrivatePulse& pulse,
                                     const std::function<bool()>& open, Clock::duration limit) {
    constexpr std::size_t kRate = 44100;
    constexpr std::size_t kFrameBytes = 4;
    constexpr std::size_t kWindow = kRate / 50; // 20 ms
    const auto raw = pulse.Dir() / "back.raw";
    testing::Child recorder({"parecord", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                             "--latency-msec=10", "-d",
                             testing::PrivatePulse::kSink + std::string(".monitor")},
                            {"PULSE_SERVER=" + pulse.ToolServer()}, raw);
    std::optional<Clock::time_point> start;
    std::optional<Clock::time_point> since;
    std::optional<std::size_t> heardFrame;
    std::size_t checked = 0; // frames looked at
    std::ifstream in;
    auto deadline = Clock::now() + kHang; // for the recording to begin
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::error_code error;
        const auto bytes = std::filesystem::file_size(raw, error);
        const auto now = Clock::now();
        const auto frames = error ? 0 : bytes / kFrameBytes;
        if (frames == 0) {
            continue; // nothing yet, and so nothing known of when it begins
        }
        const auto earliest = now - std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(double(frames) / kRate));
        start = start ? std::min(*start, earliest) : earliest;
        if (!since) {
            if (!open()) {
                break;
            }
            since = Clock::now();
            checked = frames; // only what the sink plays from now on
            deadline = *since + limit;
        }
        if (heardFrame) {
            continue;
        }
        if (!in.is_open()) {
            in.open(raw, std::ios::binary);
        }
        std::vector<std::int16_t> window(kWindow * 2);
        while (!heardFrame && checked + kWindow <= frames) {
            in.seekg(static_cast<std::streamoff>(checked * kFrameBytes));
            in.read(reinterpret_cast<char*>(window.data()),
                    static_cast<std::streamsize>(window.size() * sizeof(std::int16_t)));
            std::vector<float> samples(window.begin(), window.end());
            for (float& sample : samples) {
                sample /= 32768.0f;
            }
            if (testing::Rms(samples) > kAudibleRms) {
                heardFrame = checked;
                deadline = std::min(deadline, now + 300ms); // a little longer, for a closer start
            }
            checked += kWindow;
        }
    }
    recorder.Stop(SIGINT);
    if (!heardFrame || !start || !since) {
        return std::nullopt;
    }
    const auto heardAt = *start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(double(*heardFrame) / kRate));
    return std::chrono::duration<double>(heardAt - *since).count();
}

// The server killed mid-piece and started again, as a player restarting their sound server: the
// piece comes back by itself within the retry delay (and a second for the new stream to be
// heard), from where it was, without a word printed, while every tick is answered at once.
TEST(AudioServer, ThePieceComesBackFromWhereItWasWhenTheServerIsKilledAndStartedAgain) {
    testing::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << "the private PulseAudio did not start";
    ASSERT_TRUE(MonitorDelivers(pulse)) << "the sink's monitor gives no sound";
    testing::ScopedEnv server("PULSE_SERVER", pulse.Server());
    testing::WriteFile(pulse.Dir() / "f1.mid", testing::OrganTune(64)); // 32 s: no loop here
    FluidOptions options;
    options.file = pulse.Dir() / "f1.mid";
    options.audioDrivers = {"pulseaudio"};
    const auto retryDelay = options.deviceRetryDelay; // the game's own
    testing::FluidProbe layer(options);
    Race(layer, 0.3);
    ASSERT_TRUE(layer.Inspect().device);
    const Level before = Record(pulse, "before", [&] { Race(layer, 1.5); });

    const int played = layer.Inspect().tick;
    std::optional<Ticks> ticks;
    ticks.emplace(layer);
    bool lossSeen = false;
    bool restarted = false;
    std::optional<double> toSound;
    SessionState back;
    std::string printed;
    {
        testing::OutputCapture capture; // no assertion until it is finished
        pulse.Kill();
        const auto killedAt = Clock::now();
        auto lostAt = killedAt;
        while (!lossSeen && Clock::now() < killedAt + kHang) {
            lossSeen = !layer.Inspect().device;
            lostAt = Clock::now();
            std::this_thread::sleep_for(20ms);
        }
        // Up again for the test's recorder first, and for the program only once the recorder
        // runs: from then on the program may find it, and the time to its sound is measured.
        // It opens just after a moment when the program, trying every retry delay since it lost
        // the device, has tried in vain: the longest wait that a right program can give.
        restarted = pulse.Start(false) && MonitorDelivers(pulse);
        if (restarted) {
            toSound = SecondsToSound(
                pulse,
                [&] {
                    auto at = lostAt + 100ms;
                    while (at < Clock::now()) {
                        at += retryDelay;
                    }
                    std::this_thread::sleep_until(at);
                    return pulse.Open();
                },
                retryDelay + 3s);
        }
        back = layer.Inspect();
        ticks->Stop();
        printed = capture.Finish();
    }
    EXPECT_GT(before.rms, kAudibleRms);
    ASSERT_TRUE(lossSeen) << "the device was never let go after the server died";
    ASSERT_TRUE(restarted) << "the private PulseAudio did not start again, or gives no sound";
    ASSERT_TRUE(toSound) << "no sound within the retry delay and three seconds of the server";
    EXPECT_LE(*toSound, std::chrono::duration<double>(retryDelay + 1s).count())
        << "the music came back " << *toSound << " s after the server";
    EXPECT_TRUE(back.device && back.playing);
    EXPECT_GT(played, 1000) << "the piece had played 1.8 s before the server died";
    EXPECT_GE(back.tick, played) << "the piece began again instead of going on";
    EXPECT_EQ(printed, "");
    EXPECT_LT(ticks->Longest(), kHang) << "a tick was held";
    EXPECT_EQ(ticks->OddAnswers(), std::vector<int>{});
}

// The server killed mid-piece, and in its place one that takes connections and never answers:
// the thread's try for a new device is caught in it (libpulse gives up after 30 s), and the
// ticks and the end must not wait for it.
TEST(AudioServer, ATryForANewDeviceHoldsNoTickAndNotTheEnd) {
    testing::PrivatePulse pulse;
    ASSERT_TRUE(pulse.Start()) << "the private PulseAudio did not start";
    testing::ScopedEnv server("PULSE_SERVER", pulse.Server());
    testing::WriteFile(pulse.Dir() / "f1.mid", testing::OrganTune(64));
    FluidOptions options;
    options.file = pulse.Dir() / "f1.mid";
    options.audioDrivers = {"pulseaudio"};
    auto layer = std::make_unique<testing::FluidProbe>(options);
    Race(*layer, 0.3);
    ASSERT_TRUE(layer->Inspect().device);

    auto ticks = std::make_unique<Ticks>(*layer);
    pulse.Kill();
    const std::string socketPath = pulse.Server().substr(5);
    std::filesystem::remove(socketPath);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    pollfd waiting{.fd = listener, .events = POLLIN, .revents = 0};
    const bool reached = ::poll(&waiting, 1, 10000) == 1;
    std::this_thread::sleep_for(500ms); // ticks while the thread is caught
    ticks->Stop();
    const auto start = Clock::now();
    layer.reset();
    const auto ending = Clock::now() - start;
    ::close(listener); // the connection reset, the thread left behind ends

    EXPECT_TRUE(reached) << "no try for a new device reached the server's socket";
    EXPECT_LT(ticks->Longest(), kHang) << "a tick waited for the try";
    EXPECT_EQ(ticks->OddAnswers(), std::vector<int>{});
    EXPECT_LT(ending, kHang);
}

} // namespace
} // namespace music
