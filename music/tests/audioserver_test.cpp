// The music through a real, private PulseAudio server, recorded from its sink and measured.
#include "music/commandtext.h"
#include "music/tests/fluidprobe.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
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
                                {"PULSE_SERVER=" + pulse.Server()}, raw);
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
        testing::CommandOutput("pactl -s " + pulse.Server() + " list sink-inputs");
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

} // namespace
} // namespace music
