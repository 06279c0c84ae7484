// The real race window for a while under a real display: the pace of its ticks and their cost.
#include "bench/cputime.h"
#include "music/systemcommands.h"
#include "race/tickperiod.h"
#include "ui/program.h"
#include "ui/qt/form1widget.h"
#include "ui/qt/form2widget.h"
#include "ui/qt/qtwindows.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())) - 1);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

// Usage: window-bench [seconds]. Runs in the current directory, where f1.mid may or may not be.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QApplication app(argc, argv);
    const auto commands = music::MakeSystemCommandLayer();
    ui::QtWindows windows;
    ui::Program program(windows, *commands);
    windows.Attach(program);
    program.Start();
    ui::Form1Widget* form = windows.RaceWindow();

    // Time the real handler: take the timer's connection over and call it ourselves.
    QObject::disconnect(&form->Timer1, &ui::PacedTimer::Timeout, form, nullptr);
    std::vector<Clock::time_point> starts;
    std::vector<double> handlerMs;
    bool ending = false; // the measured time is over: the race may now end
    double lastTickMs = 0;
    double cpuSeconds = 0; // the whole process's, up to the end of the measured time
    QObject::connect(&form->Timer1, &ui::PacedTimer::Timeout, form, [&] {
        const auto start = Clock::now();
        if (starts.empty()) { // the race's own clock starts with its first tick
            QTimer::singleShot(static_cast<int>(seconds * 1000) + 100, Qt::PreciseTimer, &app, [&] {
                ending = true;
                cpuSeconds = vork::ProcessCpuSeconds();
                program.State().Damage = 100; // the next touch ends it
            });
        }
        program.Form1_Timer1_Timer();
        const double took = Milliseconds(Clock::now() - start).count();
        if (ending) {
            if (!program.IsLoaded(
                    ui::Window::Form1)) { // the last tick: the results window came in it
                lastTickMs = took;
                QTimer::singleShot(300, &app, &QCoreApplication::quit);
            }
            return;
        }
        handlerMs.push_back(took);
        starts.push_back(start);
        // Keep the race going for the whole measured time: nobody steers here.
        if (program.State().Damage > 90) {
            program.State().Damage = 0;
        }
    });
    QApplication::exec();

    // Only the ticks that began within the measured time after the first.
    const auto end = starts.empty() ? Clock::time_point{}
                                    : starts.front() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
    while (!starts.empty() && starts.back() >= end) {
        starts.pop_back();
        handlerMs.pop_back();
    }
    std::vector<double> offPace;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double interval = Milliseconds(starts[i] - starts[i - 1]).count();
        offPace.push_back(std::abs(interval - Milliseconds(race::TickPeriod).count()));
    }
    std::printf("ticks %zu in %.1f s\n", starts.size(), seconds);
    std::printf("p99_off_pace_ms %.3f\n", Percentile(offPace, 0.99));
    const auto longest = std::max_element(handlerMs.begin(), handlerMs.end());
    std::printf("longest_tick_ms %.3f\n", handlerMs.empty() ? 0.0 : *longest);
    std::printf("longest_tick_number %td\n",
                handlerMs.empty() ? 0 : longest - handlerMs.begin() + 1);
    std::printf("first_tick_ms %.3f\n", handlerMs.empty() ? 0.0 : handlerMs.front());
    std::printf("last_tick_ms %.3f\n", lastTickMs);
    std::printf("cpu_s %.3f\n", cpuSeconds);
    return 0;
}
