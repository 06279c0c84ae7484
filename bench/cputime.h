// The process's CPU time, in one place for the benchmarks of the game and of its music.
#pragma once

#include <ctime>

namespace vork {

// User and system time of every thread of the process so far, in seconds.
inline double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace vork
