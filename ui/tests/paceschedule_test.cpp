// The race timer's deadlines, driven by a scripted clock.
#include "ui/paceschedule.h"

#include <gtest/gtest.h>
#include <string>

namespace ui {
namespace {

using namespace std::chrono_literals;
using Time = PaceSchedule::Clock::time_point;
constexpr auto P = PaceSchedule::Period;

// A moment as nanoseconds from the clock's zero, which a failure prints as a number.
long long Ns(Time t) {
    return std::chrono::nanoseconds(t - Time{}).count();
}

// Wakes at `now` until no tick is due any more; returns how many fired.
int WakeAll(PaceSchedule& schedule, Time now) {
    int fired = 0;
    while (schedule.Wake(now)) {
        ++fired;
    }
    return fired;
}

TEST(PaceScheduleTest, LateWakeUpsKeepTheDeadlinesOnTheirGrid) {
    PaceSchedule schedule;
    const Time start{};
    schedule.Start(start);
    ASSERT_TRUE(schedule.Wake(start + P));
    const Time first = start + P;
    // Woken up to 1.5 ms late every time, as a millisecond timer does.
    for (int n = 1; n <= 640; ++n) {
        const auto late = std::chrono::microseconds((n * 37) % 1500);
        ASSERT_TRUE(schedule.Wake(first + n * P + late)) << "tick " << n;
        ASSERT_EQ(Ns(schedule.Due()), Ns(first + (n + 1) * P)) << "tick " << n;
    }
}

TEST(PaceScheduleTest, AnEarlyWakeUpWaitsForTheDeadline) {
    PaceSchedule schedule;
    schedule.Start(Time{});
    EXPECT_FALSE(schedule.Wake(Time{} + P - 1us));
    EXPECT_EQ(Ns(schedule.Due()), Ns(Time{} + P));
    EXPECT_TRUE(schedule.Wake(Time{} + P));
}

TEST(PaceScheduleTest, AShortDelayIsCaughtUpAndALongStallStartsAfresh) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds behind; // how far past a deadline the wake-up comes
        int fired;
    };
    for (const Case& c : {Case{"three periods late", 3 * P, 4}, Case{"four periods late", 4 * P, 5},
                          Case{"a stall", 10 * P, 1}, Case{"a suspended machine", 3600s, 1}}) {
        PaceSchedule schedule;
        schedule.Start(Time{});
        ASSERT_TRUE(schedule.Wake(Time{} + P));
        const Time due = schedule.Due();
        EXPECT_EQ(WakeAll(schedule, due + c.behind), c.fired) << c.what;
        EXPECT_GT(Ns(schedule.Due()), Ns(due + c.behind)) << c.what;
    }
}

// However late the first tick comes (a window still showing itself), it is one tick, and the
// count starts from it: late by less than the stall limit as well as past it, and the first
// tick after a timer started again as well.
TEST(PaceScheduleTest, ALateFirstTickStartsTheCountWithoutABurst) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds behind; // past the first deadline
    };
    for (const bool again : {false, true}) {
        for (const Case& c : {Case{"two periods late", 2 * P}, Case{"four periods late", 4 * P},
                              Case{"100 ms late", 100ms}}) {
            const std::string what = std::string(c.what) + (again ? ", started again" : "");
            PaceSchedule schedule;
            if (again) {
                schedule.Start(Time{} - 1s);
                ASSERT_EQ(WakeAll(schedule, Time{} - 1s + P), 1) << what;
                ASSERT_EQ(WakeAll(schedule, Time{} - 1s + 2 * P), 1) << what;
            }
            schedule.Start(Time{});
            const Time shown = Time{} + P + c.behind;
            EXPECT_EQ(WakeAll(schedule, shown), 1) << what;
            EXPECT_EQ(Ns(schedule.Due()), Ns(shown + P)) << what;
        }
    }
}

} // namespace
} // namespace ui
