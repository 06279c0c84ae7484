// The program's flow without a toolkit: start, steering, ticks, the hand-over, every way to end.
#include "race/runtimeerror.h"
#include "ui/form2.h"
#include "ui/program.h"
#include "ui/tests/recordingwindows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ui {
namespace {

using testing::RecordingWindows;
using Log = std::vector<std::string>;

// Writes each music command into the same log as the window steps, by its first word.
class LoggedCommands : public music::CommandLayer {
public:
    // Keeps a reference to the caller's log, so the log has to outlive this object.
    explicit LoggedCommands(Log& log) : log_(log) {}
    int Send(std::string_view command) override {
        // A command without a space makes find return npos, and substr then keeps the whole text.
        // The arguments, such as file names, never reach the log, so the expected lists stay free
        // of them.
        log_.emplace_back(command.substr(0, command.find(' ')));
        return 0;
    }

private:
    Log& log_;
};

// What a start must log, step for step. The move stands at index 5, where the centring cases look
// for it, and the window is shown last, once it is placed and its timer runs.
const Log StartSteps = {
    "make Form1",
    "sprite Image1 1200 2760 on",
    "sprite Image2 2040 0 on",
    "sprite Image3 480 0 off",
    "sprite Image4 1200 0 off",
    "move Form1 5865 4132", // (15360 − 3630) / 2, (11520 − 3255) / 2 rounded down
    "timer on",
    "show Form1"};
// A whole number as a test's name may spell it: letters and digits only.
std::string Named(long value) {
    // GoogleTest takes no minus sign in a parameterised test's name, so the sign is spelled out:
    // -7 gives "Minus7". The negation is done in long, which has room for 32768 when the score is
    // -32768.
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// The whole log entry for the error box on an overflow: the word "error", a space, then the
// message that Program::ErrorMessage builds, line break included.
const std::string Overflow =
    "error 実行時エラー: オーバーフローしました。\nVORKレースを終了します。";

// GoogleTest builds a new fixture for each test, so no log, window or game state carries over from
// one to the next.
class Flow : public ::testing::Test {
protected:
    // Declared first because windows and commands both hold a reference to it, and program is
    // built on those two. Members are destroyed in reverse, so the log goes last. One log for both
    // recorders also fixes the order between music commands and window steps.
    Log log;
    RecordingWindows windows{log};
    LoggedCommands commands{log};
    Program program{windows, commands};

    // Starts the program and empties the log, so that a test lists only what follows the start. A
    // failed ASSERT_EQ returns from this helper alone, before the clear, and the test body carries
    // on with the start steps still in the log.
    void Start() {
        program.Start();
        ASSERT_EQ(log, StartSteps);
        log.clear();
    }

    // The damage at 100 and the first rival over the player: the next tick is the last.
    void LastTickComesNext(std::int16_t score = 77) {
        program.State().Score = score;
        // One more hit takes the damage to 101, the value the last tick writes to Form1.Label3.
        // The score is not changed by that tick: a 77 set here is the 77 the results window shows.
        program.State().Damage = 100;
        program.Sprites().Image2.Left = 1200;
        program.Sprites().Image2.Top = 2400;
    }

    // Everything a front end could still send once the program has ended or the window is gone.
    void SendEverything() {
        program.Form1_Timer1_Timer();
        program.Form1_Form_KeyPress('4');
        program.Form1_Close();
        program.Form1_FirstFrame();
        program.Form1_OuterSizeChanged();
        program.Form2_Command2_Click();
        program.Form2_Close();
        // Comes last so that work posted by any of the calls above would run too and show up in
        // the log.
        windows.RunLoop();
    }
};

TEST_F(Flow, StartsWithTheRaceWindowLoadedCentredAndTimedAndNoMusic) {
    Start();
    EXPECT_EQ(program.State().Speed2, 50);
    EXPECT_EQ(program.State().Speed3, 50);
    EXPECT_EQ(program.State().Speed4, 50);
    EXPECT_EQ(program.State().Damage, 0);
    EXPECT_EQ(program.State().Score, 0);
    // The log stays empty, so a start leaves nothing posted that would log a step, end the program
    // or make the results window.
    windows.RunLoop();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(program.HasEnded());
    EXPECT_FALSE(program.IsLoaded(Window::Form2));
}

TEST_F(Flow, CentresAgainWhenTheFrameIsToldLateAndLeavesTheSpeeds) {
    Start();
    // Differs from the 50 that a start sets, so a late centring that ran the whole load again
    // would be seen in the speed.
    program.State().Speed2 = 120;
    windows.outer = TwipsSize{3660, 3570}; // a frame of 1 + 21 pixels around the client area
    program.Form1_OuterSizeChanged();
    // (15360 − 3660) / 2 = 5850 and (11520 − 3570) / 2 = 3975.
    EXPECT_EQ(log, (Log{"move Form1 5850 3975"}));
    EXPECT_EQ(program.State().Speed2, 120);
}

struct Centring {
    TwipsSize screen;
    TwipsSize outer;
    std::string move;
    friend void PrintTo(const Centring& c, std::ostream* out) { *out << c.move; }
};

// "To5820And5820", "ToMinus7AndMinus7": the place the window is moved to.
std::string CentringName(const ::testing::TestParamInfo<Centring>& info) {
    // Skips the fixed words "move Form1 " and reads the two numbers after them, so the test's name
    // comes from the expected step itself and needs no field of its own.
    std::istringstream words(info.param.move.substr(std::string("move Form1 ").size()));
    long left = 0;
    long top = 0;
    words >> left >> top;
    return "To" + Named(left) + "And" + Named(top);
}

class CentringCases : public Flow, public ::testing::WithParamInterface<Centring> {};

// The difference goes to the nearest whole number (a tie to the even one), then is halved
// toward zero; widths and heights alike.
TEST_P(CentringCases, TheWholeWindowIsCentredWithAnOddRemainderDropped) {
    // Both sizes must be set before the start, because the window is placed while it loads. The
    // fixture's own Start cannot be used here: it insists on the move for the default sizes.
    windows.screen = GetParam().screen;
    windows.outer = GetParam().outer;
    program.Start();
    // Guards the index below: a start that stopped short would otherwise be read past its end.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[5], GetParam().move);
}

// Traced for the first row: 15271 − 3630 = 11641, half is 5820.5, and the remainder is dropped to
// give 5820. For −15 the half is −7.5, which goes toward zero to −7, where rounding down would
// give −8. In the 3.5 row the rounding comes first: 4 / 2 = 2, while halving a truncated 3 would
// give 1.
INSTANTIATE_TEST_SUITE_P(
    Differences, CentringCases,
    ::testing::Values(Centring{{15271, 15271}, {3630, 3630}, "move Form1 5820 5820"}, // 11641
                      Centring{{3615, 3615}, {3630, 3630}, "move Form1 -7 -7"},       // −15
                      Centring{{3632.5f, 3632.5f}, {3630, 3630}, "move Form1 1 1"},   // 2.5 → 2
                      Centring{{3633.5f, 3633.5f}, {3630, 3630}, "move Form1 2 2"},   // 3.5 → 4
                      Centring{{19200, 14400}, {3660, 3570}, "move Form1 7770 5415"}),
    CentringName);

TEST_F(Flow, ATypedCharacterSteersAndRedrawsThePlayersCar) {
    Start();
    program.Form1_Form_KeyPress('4');
    program.Form1_Form_KeyPress('x');
    program.Form1_Form_KeyPress('6');
    // '4' takes the car 100 to the left and '6' brings it back. 'x' moves nothing, yet it still
    // costs a redraw, hence three steps for three characters.
    EXPECT_EQ(log, (Log{"sprite Image1 1100 2760 on", "sprite Image1 1100 2760 on",
                        "sprite Image1 1200 2760 on"}));
}

TEST_F(Flow, ATickSendsOpenAndPlayThenRedrawsTheCars) {
    Start();
    program.Form1_Timer1_Timer();
    // The first rival goes from 0 to 50. The two cars that are off stay at 0 but are redrawn all
    // the same. No text step appears, since neither counter changed in this tick.
    EXPECT_EQ(log, (Log{"open", "play", "sprite Image1 1200 2760 on", "sprite Image2 2040 50 on",
                        "sprite Image3 480 0 off", "sprite Image4 1200 0 off"}));
}

TEST_F(Flow, TheReadOutsShowTheCountersTheirRulesName) {
    Start();
    // The two counters start far apart, so read-outs that were swapped would show: damage goes
    // from 41 to 42 in Label3, score from 7 to 8 in Label1.
    program.State().Damage = 41;
    program.State().Score = 7;
    program.Sprites().Image2.Left = 1200; // a touch, and a respawn in the same tick
    // Low enough to leave the road in this tick, yet still touching the player's car at 2760, so
    // both counters go up at once.
    program.Sprites().Image2.Top = 3400;
    program.Form1_Timer1_Timer();
    // Open and play take indexes 0 and 1, so the texts follow at 2 and 3.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], "text Form1.Label3 42");
    EXPECT_EQ(log[3], "text Form1.Label1 8");
}

TEST_F(Flow, TheResultsWindowIsMadeAheadOnceBetweenTwoTicksAndNotLoaded) {
    Start();
    program.Form1_FirstFrame();
    program.Form1_FirstFrame();
    // The second first-frame call posts nothing more, and the window is not made inside the
    // handler, only once the loop runs.
    EXPECT_EQ(log, (Log{"post"}));
    windows.RunLoop();
    EXPECT_EQ(log, (Log{"post", "make Form2"}));
    EXPECT_FALSE(program.IsLoaded(Window::Form2));
}

TEST_F(Flow, ClosingTheRaceBeforeItsFirstTickEndsBackInTheLoop) {
    Start();
    program.Form1_Close();
    // The music is stopped first, then the timer goes off before its window is destroyed. The end
    // itself is only posted, to be decided when the loop runs again.
    EXPECT_EQ(log, (Log{"stop", "close", "timer off", "destroy Form1", "post"}));
    EXPECT_FALSE(program.HasEnded()); // not inside the handler that unloaded the window
    windows.RunLoop();
    EXPECT_EQ(log.back(), "end 0");
    EXPECT_TRUE(program.HasEnded());
    EXPECT_EQ(program.ExitStatus(), 0);
}

TEST_F(Flow, ClosingTheRaceMidwayStopsTheMusicAndNeverShowsResults) {
    Start();
    program.Form1_FirstFrame();
    for (int i = 0; i < 30; ++i) {
        program.Form1_Timer1_Timer();
    }
    // Empties only the log. The work posted by the first frame is still waiting, as no loop has
    // run yet, and it gets its turn in the RunLoop below.
    log.clear();
    program.Form1_Close();
    windows.RunLoop();
    // The results window made ahead never loads: its make-ahead came after the close here.
    EXPECT_EQ(log, (Log{"stop", "close", "timer off", "destroy Form1", "post", "end 0"}));
    EXPECT_FALSE(program.IsLoaded(Window::Form2));
}

TEST_F(Flow, TheLastTickHandsOverToTheResultsWindowAndTheProgramGoesOn) {
    Start();
    LastTickComesNext();
    program.Form1_Timer1_Timer();
    // Two stop and close pairs, where closing the race by hand sends one: the last tick sends a
    // pair before the unload sends its own. The results window is made here because no first frame
    // had it made ahead. The post is the same end check that follows a close.
    EXPECT_EQ(log, (Log{"open", "play", "text Form1.Label3 101", "stop", "close", "stop", "close",
                        "timer off", "destroy Form1", "post", "make Form2", "text Form2.Label1 77",
                        "text Form2.Label3 人並みですね", "show Form2"}));
    log.clear();
    // Runs the posted end check. It finds the results window loaded and lets the program go on,
    // whereas after a close of the race nothing is loaded and it ends.
    windows.RunLoop();
    EXPECT_FALSE(program.HasEnded());
    EXPECT_TRUE(program.IsLoaded(Window::Form2));
    EXPECT_FALSE(program.IsLoaded(Window::Form1));
    program.Form1_Timer1_Timer(); // a late tick or key of the gone race window does nothing
    program.Form1_Form_KeyPress('4');
    program.Form1_Close();
    EXPECT_TRUE(log.empty());
}

TEST_F(Flow, AResultsWindowMadeAheadIsOnlyLoadedAndShownInTheLastTick) {
    Start();
    program.Form1_FirstFrame();
    windows.RunLoop();
    LastTickComesNext();
    // Drops the "post" and "make Form2" of the make-ahead, so the count of zero below speaks for
    // the last tick alone.
    log.clear();
    program.Form1_Timer1_Timer();
    const Log tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (Log{"text Form2.Label1 77", "text Form2.Label3 人並みですね", "show Form2"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "make Form2"), 0);
}

struct Rating {
    std::int16_t score;
    // Written out in each row, so the expected text does not depend on the number conversion being
    // tested.
    std::string digits;
    std::string message;
    friend void PrintTo(const Rating& r, std::ostream* out) { *out << "score " << r.digits; }
};

class RatingCases : public Flow, public ::testing::WithParamInterface<Rating> {};

TEST_P(RatingCases, TheResultsWindowShowsTheFinalScoreAndItsRating) {
    // The rating is checked twice: here from the function alone, and below as the text that
    // reaches the window after a real last tick.
    EXPECT_EQ(RatingMessage(GetParam().score), GetParam().message);
    Start();
    LastTickComesNext(GetParam().score);
    program.Form1_Timer1_Timer();
    const Log tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (Log{"text Form2.Label1 " + GetParam().digits,
                         "text Form2.Label3 " + GetParam().message, "show Form2"}));
}

// Each threshold is tested on both sides (60 and 61, 130 and 131, 250 and 251), along with both
// ends of the 16-bit range. That 32767 comes through unchanged also shows that the last tick adds
// nothing to the score.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, RatingCases,
    ::testing::Values(Rating{-32768, "-32768", "猿並みですね"}, Rating{-5, "-5", "猿並みですね"},
                      Rating{0, "0", "猿並みですね"}, Rating{60, "60", "猿並みですね"},
                      Rating{61, "61", "人並みですね"}, Rating{130, "130", "人並みですね"},
                      Rating{131, "131", "なかなかです"}, Rating{250, "250", "なかなかです"},
                      Rating{251, "251", "人間か？"}, Rating{32767, "32767", "人間か？"}),
    [](const ::testing::TestParamInfo<Rating>& info) { return "Score" + Named(info.param.score); });

TEST_F(Flow, TheQuitButtonSendsStopAndCloseOnceAndEndsAtOnce) {
    Start();
    LastTickComesNext();
    program.Form1_Timer1_Timer();
    // Lets the end check posted by the hand-over run first, so that the end seen below comes from
    // the button.
    windows.RunLoop();
    log.clear();
    program.Form2_Command2_Click();
    EXPECT_EQ(log, (Log{"stop", "close", "end 0"})); // the window's unload handler never runs
    // The button ends the program without unloading the window. The calls that follow therefore
    // reach a window that still counts as loaded, and they are dropped because the program has
    // ended.
    EXPECT_TRUE(program.IsLoaded(Window::Form2));
    SendEverything();
    EXPECT_EQ(log, (Log{"stop", "close", "end 0"}));
}

TEST_F(Flow, ClosingTheResultsWindowSendsStopAndCloseOnceAndEnds) {
    Start();
    LastTickComesNext();
    program.Form1_Timer1_Timer();
    windows.RunLoop();
    log.clear();
    program.Form2_Close();
    // Unlike the quit button, a close unloads the window and only posts the end, so "end 0" comes
    // once the loop runs.
    EXPECT_EQ(log, (Log{"stop", "close", "destroy Form2", "post"}));
    windows.RunLoop();
    EXPECT_EQ(log.back(), "end 0");
    EXPECT_EQ(program.ExitStatus(), 0);
}

// Each way a window is taken down, with a window system that reports a close of the window while
// it takes it down, as a toolkit may: the close finds the window unloaded and is dropped.
enum class TakenDown { RaceWindowClosed, RaceOver, ResultsWindowClosed };

// An overload beside the one for numbers. A scoped enum does not convert to long by itself, so the
// two cannot be confused.
std::string Named(TakenDown path) {
    switch (path) {
    case TakenDown::RaceWindowClosed:
        return "RaceWindowClosed";
    case TakenDown::RaceOver:
        return "RaceOver";
    case TakenDown::ResultsWindowClosed:
        return "ResultsWindowClosed";
    }
    // Reached only by a value outside the enumerators; every named path returns inside the switch.
    return "Unknown";
}

// GoogleTest finds this by argument-dependent lookup and prints the path's name in a failure.
void PrintTo(TakenDown path, std::ostream* out) {
    *out << Named(path);
}

class CloseWhileTakenDown : public Flow, public ::testing::WithParamInterface<TakenDown> {};

TEST_P(CloseWhileTakenDown, IsDroppedAndNothingIsSentTwice) {
    Start();
    // Done before the hook below is set, so the race window's own destruction on the way here is
    // not reported as a close.
    if (GetParam() == TakenDown::ResultsWindowClosed) {
        LastTickComesNext();
        program.Form1_Timer1_Timer();
        windows.RunLoop();
        log.clear();
    }
    // The lambda is mutable because it keeps the set of windows already reported between calls.
    // Should a close wrongly lead to a second destroy, the set stops the hook from calling itself
    // without end, and the doubled steps show in the log instead.
    windows.onDestroy = [this, reported = std::set<Window>{}](Window window) mutable {
        if (reported.insert(window).second) { // a window goes down once
            window == Window::Form1 ? program.Form1_Close() : program.Form2_Close();
        }
    };
    switch (GetParam()) {
    case TakenDown::RaceWindowClosed:
        program.Form1_Close();
        windows.RunLoop();
        EXPECT_EQ(log, (Log{"stop", "close", "timer off", "destroy Form1", "post", "end 0"}));
        break;
    case TakenDown::RaceOver:
        LastTickComesNext();
        program.Form1_Timer1_Timer();
        windows.RunLoop();
        // The same steps as a hand-over without the hook: a close that got through would add
        // another stop and close.
        EXPECT_EQ(log,
                  (Log{"open", "play", "text Form1.Label3 101", "stop", "close", "stop", "close",
                       "timer off", "destroy Form1", "post", "make Form2", "text Form2.Label1 77",
                       "text Form2.Label3 人並みですね", "show Form2"}));
        EXPECT_FALSE(program.HasEnded());
        EXPECT_TRUE(program.IsLoaded(Window::Form2));
        break;
    case TakenDown::ResultsWindowClosed:
        program.Form2_Close();
        windows.RunLoop();
        EXPECT_EQ(log, (Log{"stop", "close", "destroy Form2", "post", "end 0"}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CloseWhileTakenDown,
                         ::testing::Values(TakenDown::RaceWindowClosed, TakenDown::RaceOver,
                                           TakenDown::ResultsWindowClosed),
                         [](const ::testing::TestParamInfo<TakenDown>& info) {
                             return Named(info.param);
                         });

TEST_F(Flow, AnOverflowInATickIsReportedAndEndsWithStatusOne) {
    Start();
    // The touch adds one to the damage, which does not fit above the 32-bit maximum, so the tick
    // fails at that point.
    program.State().Damage = std::numeric_limits<std::int32_t>::max();
    program.Sprites().Image2.Left = 1200;
    program.Sprites().Image2.Top = 2400;
    program.Form1_Timer1_Timer();
    // Open and play had already gone out when the error arose. The timer is off before the box is
    // shown, no car is redrawn, and the end follows at once with no trip through the loop.
    EXPECT_EQ(log, (Log{"open", "play", "timer off", Overflow, "end 1"}));
    EXPECT_TRUE(program.HasEnded());
    EXPECT_EQ(program.ExitStatus(), 1);
    SendEverything();
    EXPECT_EQ(log.back(), "end 1");
}

TEST_F(Flow, AnErrorInTheRaceWindowsLoadEndsBeforeTheWindowIsShown) {
    windows.throwIn = "move";
    // Called directly, since the fixture's Start expects the full list of steps. The exception
    // does not leave Program::Start; it becomes the report and the end.
    program.Start();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "make Form1");
    EXPECT_EQ(log.back(), "end 1");
    EXPECT_EQ(std::count(log.begin(), log.end(), "show Form1"), 0);
    // Only the beginning of the report is compared: rfind with position 0 matches at the start of
    // the string or not at all.
    EXPECT_NE(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& s) { return s.rfind("error 実行時エラー", 0) == 0; }),
        log.end());
    EXPECT_TRUE(program.HasEnded());
}

TEST_F(Flow, NothingRunsWhileTheErrorBoxIsUp) {
    Start();
    // Plays the part of events that arrive while the box waits for an answer. If they got through,
    // the tick, the key and the close would each leave steps between the error and the end.
    windows.onShowError = [this] {
        program.Form1_Timer1_Timer();
        program.Form1_Form_KeyPress('6');
        program.Form1_Close();
    };
    program.State().Damage = std::numeric_limits<std::int32_t>::max();
    program.Sprites().Image2.Left = 1200;
    program.Sprites().Image2.Top = 2400;
    program.Form1_Timer1_Timer();
    EXPECT_EQ(log, (Log{"open", "play", "timer off", Overflow, "end 1"}));
}

TEST(ErrorMessage, NamesTheErrorInTheReport) {
    const std::runtime_error other("disk on fire");
    const std::bad_alloc memory;
    const race::OverflowError overflow("overflow");
    const std::string end = "\nVORKレースを終了します。";
    EXPECT_EQ(Program::ErrorMessage(&overflow), "実行時エラー: オーバーフローしました。" + end);
    EXPECT_EQ(Program::ErrorMessage(&memory), "実行時エラー: メモリが不足しています。" + end);
    // An error without a text of its own has its what() put in the brackets. Overflow and lack of
    // memory have fixed texts that leave what() out, and a null pointer gives the general sentence
    // without brackets.
    EXPECT_EQ(Program::ErrorMessage(&other),
              "実行時エラー: 予期しないエラーです（disk on fire）。" + end);
    EXPECT_EQ(Program::ErrorMessage(nullptr), "実行時エラー: 予期しないエラーです。" + end);
}

// Nothing is shared between two runs: a second copy starts and races as the first does.
TEST(SecondCopy, StartsAndRacesBesideTheFirst) {
    Log first, second;
    RecordingWindows firstWindows(first), secondWindows(second);
    LoggedCommands firstCommands(first), secondCommands(second);
    Program one(firstWindows, firstCommands), two(secondWindows, secondCommands);
    one.Start();
    // The first copy races before the second starts. Were the cars' places shared, the second
    // would start with its rival at 50 instead of 0 and the logs would differ.
    one.Form1_Timer1_Timer();
    two.Start();
    two.Form1_Timer1_Timer();
    EXPECT_EQ(first, second);
    EXPECT_FALSE(one.HasEnded() || two.HasEnded());
}

} // namespace
} // namespace ui
