// The cost of one race tick beside one read of the clock that reseeds it.
#include "race/racetick.h"
#include "race/random.h"
#include "race/windowlesshost.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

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

// Each benchmark's CPU time a run: the median of its repetitions when there are several (Google
// Benchmark's own median row, or the middle of the runs when only those came), else its one run.
// The other rows of a repeated benchmark (mean, standard deviation, coefficient of variation)
// are not times of a run and are left out.
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            Figures& figures = byName_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) {
                figures.runs.push_back(run.GetAdjustedCPUTime());
            } else if (run.aggregate_name == "median") {
                figures.median = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The CPU time of one run of `name`, and how many runs it comes from; 0 when none ran.
    std::pair<double, std::size_t> CpuTime(const std::string& name) const {
        const auto found = byName_.find(name);
        if (found == byName_.end()) {
            return {0, 0};
        }
        const Figures& f = found->second;
        if (f.median) {
            return {*f.median, std::max<std::size_t>(f.runs.size(), 1)};
        }
        if (f.runs.empty()) {
            return {0, 0};
        }
        std::vector<double> sorted = f.runs;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return {n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2, n};
    }

private:
    struct Figures {
        std::vector<double> runs;
        std::optional<double> median;
    };
    std::map<std::string, Figures> byName_;
};

// Google Benchmark's own console colours only where its choice would give them: a reporter of our
// own is not told of --benchmark_color, and would colour a pipe.
bool Colour(int argc, char** argv) {
    std::string_view choice = "auto";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--benchmark_color=")) {
            choice = arg.substr(arg.find('=') + 1);
        }
    }
    if (choice == "auto") {
        return ::isatty(STDOUT_FILENO) == 1;
    }
    return choice == "true" || choice == "yes" || choice == "1";
}

} // namespace

int main(int argc, char** argv) {
    const bool colour = Colour(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Collect both results so the ratio comes from figures measured in this same run.
    Collector reporter(colour);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto [tick, tickRuns] = reporter.CpuTime("BM_RaceTick");
    const auto [clock, clockRuns] = reporter.CpuTime("BM_ClockRead");
    if (clock > 0 && tick > 0) {
        std::printf("tick / clock read: %.2f (%.1f ns / %.1f ns", tick / clock, tick, clock);
        if (tickRuns > 1 || clockRuns > 1) {
            std::printf(", medians of %zu and %zu runs", tickRuns, clockRuns);
        }
        std::printf("; goal <= 3)\n");
    }
    benchmark::Shutdown();
    return 0;
}
