// The cost of one race tick beside one read of the clock that reseeds it.
#include "race/racetick.h"
#include "race/random.h"
#include "race/windowlesshost.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// The race window's work around the rules: a clock read for the reseed, and read-outs that
// only record their text.
class BenchHost : public race::WindowlessHost {
public:
    void SetReadout(race::Readout, std::string_view text) override {
        benchmark::DoNotOptimize(text.data());
    }
    void Reseed() override {
        random.Reseed(static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    float Draw() override { return random.Draw(); }

    race::Random random{1};
};

void BM_ClockRead(benchmark::State& s) {
    for (auto _ : s) {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    }
}
BENCHMARK(BM_ClockRead);

// A running race with all three rivals falling; restarted when it ends, outside the timing.
void BM_RaceTick(benchmark::State& s) {
    BenchHost host;
    race::RaceState state;
    race::Sprites sprites;
    race::SetStartSpeeds(state);
    state.Score = 51;
    for (auto _ : s) {
        race::RaceTick(state, sprites, host);
        if (host.RaceIsOver()) {
            s.PauseTiming();
            host.StartAgain();
            state = race::RaceState{};
            race::SetStartSpeeds(state);
            state.Score = 51;
            sprites = race::Sprites{};
            s.ResumeTiming();
        }
        benchmark::DoNotOptimize(state);
    }
}
BENCHMARK(BM_RaceTick);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Collect both results so the ratio comes from figures measured in this same run.
    class Collector : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& run : runs) {
                (run.benchmark_name() == "BM_ClockRead" ? clock : tick) = run.GetAdjustedCPUTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
        double clock = 0, tick = 0;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.clock > 0 && reporter.tick > 0) {
        std::printf("tick / clock read: %.2f (%.1f ns / %.1f ns; goal <= 3)\n",
                    reporter.tick / reporter.clock, reporter.tick, reporter.clock);
    }
    benchmark::Shutdown();
    return 0;
}
