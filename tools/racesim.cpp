// race-sim: plays whole races through the real rules without a window and prints their results.
#include "race/simulation.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Without options one race runs with no steering. The seed stays empty unless given, so an
// explicit 0 is kept apart from no seed, for which main takes the clock.
struct Options {
    long races = 1;
    std::optional<std::uint64_t> seed;
    bool randomSteering = false;
};

// Insisting on a leading digit refuses an empty string, blanks and signs; strtoull alone would
// turn "-1" into 18446744073709551615.
bool ParseNumber(const char* text, std::uint64_t& value) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) {
        return false;
    }
    char* end = nullptr;
    // Overflow shows only in errno, which strtoull never clears on success, so an old error would
    // otherwise fail a good number.
    errno = 0;
    value = std::strtoull(text, &end, 10);
    // "12x" stops at the x and is refused, though value has already been set to 12.
    return errno == 0 && *end == '\0';
}

// Returns the error text, or nullopt on success. Options are stored as they are read, so a
// repeated one takes its last value.
std::optional<std::string> Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Named before its value is looked for: "--help" alone is unknown, not short of a value.
        if (arg != "--races" && arg != "--seed" && arg != "--steer") {
            return "unknown option " + std::string(arg) +
                   " (use --races N, --seed S, --steer none|random)";
        }
        if (i + 1 >= argc) {
            return "missing value for " + std::string(arg);
        }
        // Steps past the value, so the loop's own increment lands on the next option name.
        const char* value = argv[++i];
        std::uint64_t number = 0;
        if (arg == "--races") {
            // The upper limit also fits a 32-bit long, so the cast below loses nothing.
            if (!ParseNumber(value, number) || number > 100'000'000) {
                return "--races takes a whole number from 0 to 100000000";
            }
            options.races = static_cast<long>(number);
        } else if (arg == "--seed") {
            if (!ParseNumber(value, number)) {
                return "--seed takes a whole number from 0 to 18446744073709551615";
            }
            options.seed = number;
        } else { // --steer, the one name left
            if (std::strcmp(value, "none") == 0) {
                options.randomSteering = false;
            } else if (std::strcmp(value, "random") == 0) {
                options.randomSteering = true;
            } else {
                return "--steer takes none or random";
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto error = Parse(argc, argv, options)) {
        std::fprintf(stderr, "race-sim: %s\n", error->c_str());
        return 2;
    }
    const std::uint64_t seed = options.seed.value_or(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // One simulation plays all the races, so the seed is given once and not per race.
    race::Simulation simulation(seed, options.randomSteering);
    try {
        for (long race = 0; race < options.races; ++race) {
            const race::RaceResult result = simulation.Run();
            std::printf("%d %d %ld\n", result.score, result.damage, result.ticks);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "race-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
