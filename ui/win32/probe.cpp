// The probe of the end-to-end scenarios' build: everything in memory until the end, so that
// writing it costs the race nothing.
#include "ui/win32/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

namespace ui::win32::probe {

namespace {

double Now() {
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
}

struct Record {
    char kind; // 't' a tick, 'm' the modal timer started or stopped
    double at;
    double length = 0;
    long wakes = 0;
    int score = 0;
    int damage = 0;
};

std::vector<Record> records;
long wakes = 0;
double tickBegan = 0;

} // namespace

void SetUp(race::RaceState& state) {
    records.reserve(1 << 16);
    if (const char* score = std::getenv("VORK_PROBE_SCORE")) {
        state.Score = static_cast<std::int16_t>(std::atoi(score));
    }
    if (const char* damage = std::getenv("VORK_PROBE_DAMAGE")) {
        state.Damage = std::atoi(damage);
    }
}

void Woke() {
    ++wakes;
}

void TickBegins() {
    tickBegan = Now();
}

void TickEnds(const race::RaceState& state) {
    records.push_back({'t', tickBegan, Now() - tickBegan, wakes, state.Score, state.Damage});
    wakes = 0;
}

void ModalTimer(bool running) {
    records.push_back({'m', Now(), 0, running ? 1 : 0});
}

void Write(int status) {
    const char* path = std::getenv("VORK_PROBE_FILE");
    FILE* file = path ? std::fopen(path, "w") : nullptr;
    if (!file) {
        return;
    }
    for (const Record& record : records) {
        if (record.kind == 't') {
            std::fprintf(file, "tick %.3f %.3f %ld %d %d\n", record.at, record.length, record.wakes,
                         record.score, record.damage);
        } else {
            std::fprintf(file, "modal %.3f %ld\n", record.at, record.wakes);
        }
    }
    std::fprintf(file, "end %.3f %d\n", Now(), status);
    std::fclose(file);
}

} // namespace ui::win32::probe
