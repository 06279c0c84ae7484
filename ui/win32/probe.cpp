// The probe of the end-to-end scenarios' build: a line a record, written as it comes.
#include "ui/win32/probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <windows.h>

namespace ui::win32::probe {

namespace {

// Milliseconds from an arbitrary start, so only differences mean anything. The frequency is fixed
// while the system runs and is read once: at 10,000,000 counts a second, 25,000 counts are 2.5 ms.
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

// Written as it comes, so that a run ended from outside leaves what it did.
FILE* Out() {
    // Opened on the first record and kept open. If the variable is unset or the file cannot be
    // opened, this stays null and Line writes nothing.
    static FILE* file = [] {
        const char* path = std::getenv("VORK_PROBE_FILE");
        return path ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

template <typename... Values> void Line(const char* format, Values... values) {
    if (FILE* file = Out()) {
        std::fprintf(file, format, values...);
        std::fflush(file);
    }
}

// Calls of Woke since the last tick ended; TickEnds writes the number and starts again from 0.
long wakes = 0;
double tickBegan = 0;

} // namespace

// A variable that is not set leaves its value as it was. Text that is no number counts as 0.
void SetUp(race::RaceState& state, race::Sprites& sprites) {
    if (const char* score = std::getenv("VORK_PROBE_SCORE")) {
        state.Score = static_cast<std::int16_t>(std::atoi(score));
    }
    if (const char* damage = std::getenv("VORK_PROBE_DAMAGE")) {
        state.Damage = std::atoi(damage);
    }
    // "Image1.Left=-3000,Image2.Top=2400": places of the cars at the start.
    const char* places = std::getenv("VORK_PROBE_PLACES");
    for (std::string_view rest = places ? places : ""; !rest.empty();) {
        const std::string_view item = rest.substr(0, rest.find(','));
        // Takes the comma off with the item; the last item has none, so the length is capped at
        // what is left.
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        const auto dot = item.find('.');
        const auto equals = item.find('=');
        // An item needs a dot before its equals sign: "Left=2.5" is skipped, while
        // "Image1.Left=2.5" is split at its first dot and keeps its fraction.
        if (dot == std::string_view::npos || equals == std::string_view::npos || dot > equals) {
            continue;
        }
        const std::string_view name = item.substr(0, dot);
        race::Sprite* sprite = name == "Image1"   ? &sprites.Image1
                               : name == "Image2" ? &sprites.Image2
                               : name == "Image3" ? &sprites.Image3
                               : name == "Image4" ? &sprites.Image4
                                                  : nullptr;
        const float value = std::strtof(std::string(item.substr(equals + 1)).c_str(), nullptr);
        // An unknown name leaves `sprite` null, and the item is then ignored, as is any field
        // other than Left and Top.
        if (sprite && item.substr(dot + 1, equals - dot - 1) == "Left") {
            sprite->Left = value;
        } else if (sprite && item.substr(dot + 1, equals - dot - 1) == "Top") {
            sprite->Top = value;
        }
    }
}

void Woke() {
    ++wakes;
}

void TickBegins() {
    tickBegan = Now();
}

void TickEnds(const race::RaceState& state) {
    // Taken before the record is written, so the tick's length does not include the file access.
    const double length = Now() - tickBegan;
    Line("tick %.3f %.3f %ld %d %d\n", tickBegan, length, wakes, static_cast<int>(state.Score),
         static_cast<int>(state.Damage));
    wakes = 0;
}

void ModalTimer(bool running) {
    Line("modal %.3f %d\n", Now(), running ? 1 : 0);
}

void Write(int status) {
    Line("end %.3f %d\n", Now(), status);
}

} // namespace ui::win32::probe
