// Figures for the music channel: how long commands hold the caller, and the memory it adds.
//
// Run without arguments. It plays through the running sound server, or through a private
// PulseAudio with a null sink when there is none, and prints:
//   - the longest time each command held the caller over a scripted race (64 ticks a second,
//     the music opened on the first), and how long destroying the layer took;
//   - the resident memory added, and the CPU time taken, by the channel playing f1.mid, beside
//     those of a bare FluidSynth player with the channel's synth settings, each measured in a
//     fresh child process.
#include "bench/cputime.h"
#include "bench/floors/referenceplayer.h"
#include "music/commandtext.h"
#include "music/fluidlibrary.h"
#include "music/quietlibs.h"
#include "music/soundfont.h"
#include "music/systemcommands.h"
#include "music/tests/fluidprobe.h"
#include "music/tests/midibuilder.h"
#include "music/tests/support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr auto kTick = 15625us; // 64 ticks a second
constexpr auto kPlayFor = 4s;   // long enough for the piece's instruments to be loaded

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void Tick(music::CommandLayer& layer) {
    layer.Send(music::kOpenCommand);
    layer.Send(music::kPlayCommand);
}

// Child: the resident memory the channel adds while playing f1.mid from the current folder.
int ChannelMemory() {
    const long before = ResidentKiB();
    const double cpuBefore = vork::ProcessCpuSeconds();
    {
        music::testing::FluidProbe layer{music::FluidOptions{}}; // what the game's system layer is
        const auto end = Clock::now() + kPlayFor;
        while (Clock::now() < end) {
            Tick(layer);
            std::this_thread::sleep_for(kTick);
        }
        // A channel that found no device would flatter itself, as the reference would.
        std::printf("%ld %.3f\n", layer.Inspect().device ? ResidentKiB() - before : -1,
                    vork::ProcessCpuSeconds() - cpuBefore);
        std::fflush(stdout);
    }
    return 0;
}

// Child: the same for FluidSynth's own player, with the synth set up as the channel's.
int ReferenceMemory() {
    music::SilenceAudioLibraries();
    music::Fluid(); // the very library this program links, silenced as the channel's is
    const long before = ResidentKiB();
    const double cpuBefore = vork::ProcessCpuSeconds();
    const bench::ReferencePlayer player(music::DefaultSoundFonts(), "f1.mid");
    std::this_thread::sleep_for(kPlayFor);
    std::printf("%ld %.3f\n", player.HasDevice() ? ResidentKiB() - before : -1,
                vork::ProcessCpuSeconds() - cpuBefore);
    std::fflush(stdout);
    return 0;
}

struct ChildFigures {
    long kib = -1;
    double cpu = -1;
};

ChildFigures RunChild(const std::string& self, const std::string& mode, const fs::path& dir) {
    const std::string out =
        music::testing::CommandOutput("cd " + dir.string() + " && " + self + " " + mode);
    ChildFigures figures;
    if (std::sscanf(out.c_str(), "%ld %lf", &figures.kib, &figures.cpu) != 2) {
        return {};
    }
    return figures;
}

struct Holds {
    std::map<std::string, Clock::duration> longest;
    Clock::duration destroy{};
    int ticks = 0;
};

// A race as the game runs it: open and play on every tick, then the end of the race (stop
// and close from the tick, again from the race window's unload, and from the quit button).
Holds ScriptedRace(std::chrono::seconds length) {
    Holds holds;
    auto send = [&](music::CommandLayer& layer, std::string_view text) {
        const auto start = Clock::now();
        layer.Send(text);
        auto& longest = holds.longest[std::string(text)];
        longest = std::max(longest, Clock::now() - start);
    };
    const auto createStart = Clock::now();
    auto layer = music::MakeSystemCommandLayer();
    holds.longest["(construction)"] = Clock::now() - createStart;
    const auto end = Clock::now() + length;
    auto next = Clock::now();
    while (Clock::now() < end) {
        send(*layer, music::kOpenCommand);
        send(*layer, music::kPlayCommand);
        ++holds.ticks;
        next += kTick;
        std::this_thread::sleep_until(next);
    }
    for (int i = 0; i < 3; ++i) {
        send(*layer, music::kStopCommand);
        send(*layer, music::kCloseCommand);
    }
    const auto destroyStart = Clock::now();
    layer.reset();
    holds.destroy = Clock::now() - destroyStart;
    return holds;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--channel-memory") {
        return ChannelMemory();
    }
    if (argc > 1 && std::string(argv[1]) == "--reference-memory") {
        return ReferenceMemory();
    }

    music::testing::TempDir dir;
    const fs::path asset = fs::path(VORK_ASSETS_DIR) / "f1.mid";
    if (fs::is_regular_file(asset)) {
        fs::copy_file(asset, dir / "f1.mid");
        std::printf("piece: %s\n", asset.c_str());
    } else {
        music::testing::WriteFile(dir / "f1.mid", music::testing::OrganTune(32));
        std::printf("piece: a generated 16 s organ loop (no %s)\n", asset.c_str());
    }

    std::unique_ptr<music::testing::PrivatePulse> pulse;
    if (music::testing::CommandOutput("pactl info 2>/dev/null").find("Server Name") ==
        std::string::npos) {
        pulse = std::make_unique<music::testing::PrivatePulse>();
        if (!pulse->Start()) {
            std::printf("no sound server, and a private PulseAudio would not start\n");
            return 1;
        }
        ::setenv("PULSE_SERVER", pulse->Server().c_str(), 1);
        std::this_thread::sleep_for(2500ms); // the null sink's first, long block
        std::printf("sound: a private PulseAudio with a null sink\n");
    } else {
        std::printf("sound: the running server\n");
    }

    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    const Holds holds = ScriptedRace(10s);
    fs::current_path(previous);
    std::printf("\nlongest hold of the caller over %d ticks (goal: 2 ms):\n", holds.ticks);
    for (const auto& [command, longest] : holds.longest) {
        std::printf("  %-44s %8.3f ms\n", command.c_str(), Ms(longest));
    }
    std::printf("  %-44s %8.3f ms\n", "(destruction)", Ms(holds.destroy));

    const std::string self = fs::canonical("/proc/self/exe").string();
    const ChildFigures channel = RunChild(self, "--channel-memory", dir.Path());
    const ChildFigures reference = RunChild(self, "--reference-memory", dir.Path());
    std::printf("\nresident memory added while playing (goal: channel within 1.2 x):\n");
    std::printf("  channel                 %8ld KiB\n", channel.kib);
    std::printf("  FluidSynth's player     %8ld KiB\n", reference.kib);
    if (channel.kib > 0 && reference.kib > 0) {
        std::printf("  ratio                   %8.2f\n",
                    static_cast<double>(channel.kib) / static_cast<double>(reference.kib));
    }
    std::printf("\nCPU time while playing:\n");
    std::printf("  channel                 %8.3f s\n", channel.cpu);
    std::printf("  FluidSynth's player     %8.3f s\n", reference.cpu);
    if (channel.cpu > 0 && reference.cpu > 0) {
        std::printf("  ratio                   %8.2f\n", channel.cpu / reference.cpu);
    }
    return 0;
}
