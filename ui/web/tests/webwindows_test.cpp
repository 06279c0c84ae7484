// The browser front end's decisions, against a page that records what it is told: which key
// reaches the race, which window a close closes, the focus, the error box's modality, the ended
// state, the timer's wait.
#include "ui/web/webcommands.h"
#include "ui/web/webwindows.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui::web {
namespace {

using Log = std::vector<std::string>;

// Logs each request as "make 0", "move 1 278 180", "focus 1 Command2", "ended 0" and so on.
class RecordingPage : public Page {
public:
    // Kept in the order of the calls, which the test of the program's end relies on; tests clear
    // it to see only what a later step asks for.
    Log log;
    // Stands for the browser's queue: Post adds one, RunLoop takes one off for each RunPosted it
    // calls.
    int posted = 0;

    void Make(int window) override { Step("make " + std::to_string(window)); }
    void Show(int window) override { Step("show " + std::to_string(window)); }
    void Move(int window, int left, int top) override {
        Step("move " + std::to_string(window) + " " + std::to_string(left) + " " +
             std::to_string(top));
    }
    void Destroy(int window) override { Step("destroy " + std::to_string(window)); }
    // Texts and pictures leave no trace in the log, so no test here can check them through it.
    void SetText(int, std::string_view, std::string_view) override {}
    void SetPicture(std::string_view, int, int, bool) override {}
    // Where a key was last placed and whether it was shown.
    struct Key {
        int left, top, width, height;
        bool visible;
    };
    // By the key's label; a later placing overwrites the earlier one, so a hidden key stays in the
    // map with visible false.
    std::map<std::string, Key> keys;
    // Counts the calls themselves, so that placing a key hidden is noticed too.
    int keyPlacings = 0;
    std::optional<std::pair<int, int>> repeat; // the last arming: milliseconds, generation

    void PlaceTouchKey(std::string_view key, int left, int top, int width, int height,
                       bool visible) override {
        keys[std::string(key)] = {left, top, width, height, visible};
        ++keyPlacings;
    }
    void ArmRepeat(int milliseconds, int generation) override {
        repeat = {milliseconds, generation};
    }
    // With no control named, the step still ends in the space: "focus 0 ".
    void Focus(int window, std::string_view control) override {
        Step("focus " + std::to_string(window) + " " + std::string(control));
    }
    // With DevicePixelRatio at 1, this viewport holds the 244 by 239 race window at scale 2: 800 /
    // 244 is 3.27 and 600 / 239 is 2.51, and the smaller is rounded down.
    int ScreenWidth() const override { return 800; }
    int ScreenHeight() const override { return 600; }
    double DevicePixelRatio() const override { return 1; }
    // The device scale is dropped, since at a ratio of 1 it equals the CSS one.
    void Fit(double cssPerPixel, double) override { fitted = cssPerPixel; }
    double fitted = 0;
    // Fixed sizes, given whether or not the window has been made.
    int OuterWidth(int window) const override { return window == 0 ? 244 : 130; }
    int OuterHeight(int window) const override { return window == 0 ? 239 : 235; }
    void Post() override { ++posted; }
    // No wait is recorded: the tests call Form1_Timer1_Timer themselves, so that no race tick
    // depends on a clock.
    void ArmTimer(int, int) override {}
    void WatchFirstFrame() override { Step("watch first frame"); }
    void ShowError(std::string_view utf8) override { Step("error " + std::string(utf8)); }
    void HideError() override { Step("hide error"); }
    void ShowEnded(int status) override { Step("ended " + std::to_string(status)); }
    void Reload() override { Step("reload"); }
    void PrepareMusic(bool loop) override {
        Step(loop ? "prepare music, looped" : "prepare music");
    }
    void UnlockMusic() override { Step("unlock music"); }
    void MusicWork(int, double) override {}
    void ShutDownMusic() override { Step("shut down music"); }

    // Matches a whole step, never a part: "focus 0" without its last space finds nothing, nor does
    // "prepare music" find the looped form.
    bool Has(const std::string& step) const {
        return std::find(log.begin(), log.end(), step) != log.end();
    }

private:
    void Step(std::string step) { log.push_back(std::move(step)); }
};

// The windows' numbers as they appear in the log and in the calls to Page, unlike Window::Form1
// and Window::Form2, which the program takes.
constexpr int Form1 = 0;
constexpr int Form2 = 1;

class WebFrontEnd : public ::testing::Test {
protected:
    // The order of these members matters: windows and commands hold on to page, and program is
    // built from both, so each must be constructed after what it uses and destroyed before it.
    RecordingPage page;
    WebWindows windows{page};
    WebCommands commands{page};
    Program program{windows, commands};

    void SetUp() override {
        // Attach comes before Start, as in vork_start, so that windows knows the program by the
        // time the program opens its first window.
        windows.Attach(program);
        program.Start();
    }
    // The posted tasks run, as the browser's loop runs them.
    void RunLoop() {
        // A task may post another, so the count is read again each turn, and it is lowered before
        // the task runs. A task that always posted anew would keep this from ending.
        while (page.posted > 0) {
            --page.posted;
            windows.RunPosted();
        }
    }
    // The race's last tick, and the results window up.
    void ToTheResults() {
        // The race's first frame and its posted work come first; Damage at 101 then makes the one
        // tick called by hand the last. The ASSERTs leave only this helper on failure, and the
        // calling test goes on.
        windows.FirstFrame();
        RunLoop();
        program.State().Damage = 101;
        program.Form1_Timer1_Timer();
        RunLoop();
        ASSERT_FALSE(program.IsLoaded(Window::Form1));
        ASSERT_TRUE(program.IsLoaded(Window::Form2));
    }
    float PlayerLeft() { return program.Sprites().Image1.Left; }
    // Sends a fresh press, not a repeat, with no physical key code. The result tells whether the
    // page keeps the key from the browser.
    bool Key(std::string_view key, KeyModifiers held = {}, bool composing = false) {
        return windows.Key(
            {.key = key, .code = {}, .held = held, .repeat = false, .composing = composing});
    }
};

TEST_F(WebFrontEnd, TheRaceWindowOpensWithTheKeyboardAndAsksForItsFirstFrameOnce) {
    EXPECT_TRUE(page.Has("focus 0 ")) << "the client area, which has no control that takes it";
    // The log already holds what SetUp caused, as the race window opens in program.Start.
    EXPECT_EQ(std::count(page.log.begin(), page.log.end(), "watch first frame"), 1);
    windows.FirstFrame();
    EXPECT_TRUE(page.Has("prepare music, looped")) << "the synth loads once the race is on screen";
}

struct RaceKey {
    const char* name;
    const char* key;
    KeyModifiers held;
    bool composing;
    float moved; // how far the player's car goes, in twips
    bool keptFromBrowser;
};

// Which keys reach the race window's key handler, and which the page keeps from the browser.
TEST_F(WebFrontEnd, TheRaceWindowTakesTypedCharactersAndLeavesShortcutsToTheBrowser) {
    const RaceKey cases[] = {
        {"a digit steers", "4", {}, false, -100, true},
        {"the other way", "6", {}, false, 100, true},
        {"Alt and a digit is a shortcut", "4", {.alt = true}, false, 0, false},
        {"the logo key and a digit", "6", {.meta = true}, false, 0, false},
        {"an input method's composition", "4", {}, true, 0, false},
        {"Control and a digit types it, and leaves the chord to the browser",
         "4",
         {.ctrl = true},
         false,
         -100,
         false},
        {"Tab is the game's", "Tab", {}, false, 0, true},
        {"Backspace is the game's", "Backspace", {}, false, 0, true},
        {"Control and a letter", "r", {.ctrl = true}, false, 0, false},
        {"an arrow types nothing", "ArrowLeft", {}, false, 0, false},
    };
    // All cases play in the same race, so the car's place carries over from one to the next; each
    // is therefore measured from where it stood just before its own key.
    for (const RaceKey& c : cases) {
        const float before = PlayerLeft();
        EXPECT_EQ(Key(c.key, c.held, c.composing), c.keptFromBrowser) << c.name;
        EXPECT_EQ(PlayerLeft() - before, c.moved) << c.name;
    }
}

TEST_F(WebFrontEnd, TheFirstKeyOrTouchLetsThePageSoundOnce) {
    // Browsers hold back sound until the user acts on the page, so nothing may be unlocked by the
    // start alone. The touch unlocks it, and the key after it must not do so again.
    EXPECT_FALSE(page.Has("unlock music"));
    windows.PointerDown();
    Key("5");
    EXPECT_EQ(std::count(page.log.begin(), page.log.end(), "unlock music"), 1);
}

// One close: whether the results window is up first, whose close box is used, and whether the
// program should end with status 0.
struct Close {
    const char* name;
    bool inTheResults;
    int closeBoxOf;
    bool ends;
};

// A close box acts for its own window only; the other's, hidden or gone, does nothing.
TEST_F(WebFrontEnd, ACloseBoxClosesItsOwnWindow) {
    const Close cases[] = {
        {"the race window's, mid-race", false, Form1, true},
        {"the hidden results window's, mid-race", false, Form2, false},
        {"the results window's", true, Form2, true},
        {"the gone race window's, in the results", true, Form1, false},
    };
    for (const Close& c : cases) {
        // Each case needs a run of its own, since a closed program cannot be closed again; the
        // fixture's own objects take no part.
        RecordingPage fresh;
        WebWindows w{fresh};
        WebCommands music{fresh};
        Program p{w, music};
        w.Attach(p);
        p.Start();
        if (c.inTheResults) {
            w.FirstFrame();
            p.State().Damage = 101;
            p.Form1_Timer1_Timer();
        }
        // Ten turns whatever was posted, in place of RunLoop, which serves only the fixture's
        // page. RunPosted is thus also called with nothing left to run.
        for (int turn = 0; turn < 10; ++turn) {
            w.RunPosted();
        }
        w.CloseBox(c.closeBoxOf == Form1 ? Window::Form1 : Window::Form2);
        for (int turn = 0; turn < 10; ++turn) {
            w.RunPosted();
        }
        EXPECT_EQ(fresh.Has("ended 0"), c.ends) << c.name;
    }
}

TEST_F(WebFrontEnd, AltF4ClosesTheRaceWindowMidRace) {
    // Alt and F4 is kept from the browser, unlike Alt and a digit, which is left to it.
    EXPECT_TRUE(Key("F4", {.alt = true}));
    RunLoop();
    EXPECT_TRUE(page.Has("ended 0"));
}

TEST_F(WebFrontEnd, TheResultsWindowOpensCentredWithItsButtonFocused) {
    ToTheResults();
    // The places below depend on this scale: the viewport is 400 by 300 design pixels, so the
    // window goes to (400 - 130) / 2 = 135 and (300 - 235) / 2 = 32, the half dropped.
    ASSERT_EQ(page.fitted, 2) << "800 by 600 holds the race window twice over";
    EXPECT_TRUE(page.Has("move 1 135 32")) << "(800 / 2 - 130) / 2, (600 / 2 - 235) / 2";
    EXPECT_TRUE(page.Has("focus 1 Command2"));
    EXPECT_TRUE(Key("Tab")) << "Tab stays on the only stop";
    // The key is not kept, so the browser turns Enter on the focused button into a click, which
    // comes in through vork_click; the Click below plays that part.
    EXPECT_FALSE(Key("Enter")) << "the focused button takes Enter as the browser gives it";
    EXPECT_FALSE(page.Has("ended 0"));
    windows.Click(Window::Form2, "Command2");
    EXPECT_TRUE(page.Has("ended 0"));
}

// Where the focus lands, nullopt being outside both windows as vork_focus_moved gives it for a
// negative number, and whether the button must get it back.
struct FocusLanding {
    const char* name;
    std::optional<Window> window;
    const char* control;
    bool givenBack;
};

// Wherever a click or tap leaves the focus in the results window, it goes back to 終了.
TEST_F(WebFrontEnd, TheResultsWindowKeepsTheFocusOnItsButton) {
    ToTheResults();
    const FocusLanding cases[] = {
        {"the client area", Window::Form2, "", true},
        {"the page around the windows", std::nullopt, "", true},
        {"the race window, gone", Window::Form1, "", true},
        {"the button itself", Window::Form2, "Command2", false},
    };
    for (const FocusLanding& c : cases) {
        // Opening the results window already logged "focus 1 Command2", so without clearing, every
        // case would seem to give the focus back.
        page.log.clear();
        windows.FocusMoved(c.window, c.control);
        EXPECT_EQ(page.Has("focus 1 Command2"), c.givenBack) << c.name;
    }
    // The click ends the program, after which a moved focus must cause no step at all.
    windows.Click(Window::Form2, "Command2");
    page.log.clear();
    windows.FocusMoved(std::nullopt, "");
    EXPECT_TRUE(page.log.empty()) << "the ended page's focus is its own";
}

TEST_F(WebFrontEnd, TheRaceWindowKeepsTheFocusOnItsClientArea) {
    page.log.clear();
    windows.FocusMoved(std::nullopt, "");
    EXPECT_TRUE(page.Has("focus 0 "));
    page.log.clear();
    // Focus already on the client area must not be set again: the log stays empty.
    windows.FocusMoved(Window::Form1, "");
    EXPECT_TRUE(page.log.empty());
}

TEST_F(WebFrontEnd, AKeyboardPlayersPageHasNoOnScreenKeys) {
    windows.CoarsePointer(false);
    ToTheResults();
    EXPECT_EQ(page.keyPlacings, 0);
}

// Beside the race window, clear of it and of each other, on the screen; gone with the window.
TEST_F(WebFrontEnd, AFingerGetsTwoKeysByTheRaceWindow) {
    windows.CoarsePointer(true);
    ASSERT_EQ(page.keys.size(), 2U);
    const int windowLeft = (800 - 244) / 2;
    const int windowTop = (600 - 239) / 2;
    // Two boxes are apart when one lies wholly to one side of the other; edges that touch count as
    // apart, so a key from 0 to 56 is clear of a box starting at 56.
    const auto apart = [](const RecordingPage::Key& a, int left, int top, int width, int height) {
        return a.left + a.width <= left || left + width <= a.left || a.top + a.height <= top ||
               top + height <= a.top;
    };
    for (const auto& [name, key] : page.keys) {
        EXPECT_TRUE(key.visible) << name;
        EXPECT_TRUE(apart(key, windowLeft, windowTop, 244, 239)) << name << " covers the window";
        EXPECT_TRUE(key.left >= 0 && key.top >= 0 && key.left + key.width <= 800 &&
                    key.top + key.height <= 600)
            << name << " off the screen";
    }
    // Indexing the map would add an empty key for a missing label. The reference stays good while
    // "4" is looked up, since a std::map never moves its entries.
    const RecordingPage::Key& six = page.keys["6"];
    EXPECT_TRUE(apart(page.keys["4"], six.left, six.top, six.width, six.height));
    EXPECT_LT(page.keys["4"].left, six.left) << "4 steers left, so it stands on the left";
    ToTheResults();
    EXPECT_FALSE(page.keys["4"].visible);
    EXPECT_FALSE(page.keys["6"].visible);
}

// A tap types one character; a held key repeats as a keyboard does, until it is let go.
TEST_F(WebFrontEnd, AnOnScreenKeyTypesOnceATapAndRepeatsWhileHeld) {
    windows.CoarsePointer(true);
    const float start = PlayerLeft();
    // The press itself types the first character, before any wait; the wait armed with it is for
    // the second.
    windows.TouchKey("4", true);
    EXPECT_EQ(PlayerLeft(), start - 100);
    ASSERT_TRUE(page.repeat);
    EXPECT_EQ(page.repeat->first, 500) << "the first repeat after half a second";
    windows.RepeatWoke(page.repeat->second);
    EXPECT_EQ(PlayerLeft(), start - 200);
    EXPECT_EQ(page.repeat->first, 33) << "then about thirty a second";
    windows.RepeatWoke(page.repeat->second);
    EXPECT_EQ(PlayerLeft(), start - 300);
    // The generation armed by the second repeat, still pending when the key is let go; its wake
    // then comes too late and must leave the car at start - 300.
    const int held = page.repeat->second;
    windows.TouchKey("4", false);
    windows.RepeatWoke(held);
    EXPECT_EQ(PlayerLeft(), start - 300) << "a released key's wake types nothing";
    // One step right from start - 300 gives start - 200, and the release adds nothing.
    windows.TouchKey("6", true);
    windows.TouchKey("6", false);
    EXPECT_EQ(PlayerLeft(), start - 200) << "a tap: one character";
    windows.TouchKey("x", true);
    EXPECT_EQ(PlayerLeft(), start - 200) << "no key of the page's";
}

TEST_F(WebFrontEnd, AltF4ClosesTheResultsWindow) {
    ToTheResults();
    EXPECT_TRUE(Key("F4", {.alt = true}));
    RunLoop();
    EXPECT_TRUE(page.Has("ended 0"));
}

TEST_F(WebFrontEnd, TheEndTakesTheWindowsDownSilencesTheSynthAndOffersANewRun) {
    windows.Again();
    EXPECT_FALSE(page.Has("reload")) << "no new run while this one goes on";
    windows.CloseBox(Window::Form1);
    RunLoop();
    const auto ended = std::find(page.log.begin(), page.log.end(), "ended 0");
    ASSERT_NE(ended, page.log.end());
    // The search stops at "ended 0" and returns that position when it finds nothing, so each check
    // holds only if the step came before the ended state.
    EXPECT_NE(std::find(page.log.begin(), ended, "shut down music"), ended);
    EXPECT_NE(std::find(page.log.begin(), ended, "destroy 0"), ended);
    EXPECT_FALSE(Key("4")) << "the ended page's keys are the browser's";
    windows.Again();
    EXPECT_TRUE(page.Has("reload"));
}

TEST_F(WebFrontEnd, TheErrorBoxIsModalAndTheEndedStateWaitsForIt) {
    windows.FirstFrame();
    RunLoop();
    // With Damage at the largest 32-bit value, the damage of one more hit overflows it, which puts
    // the tick on the error path.
    program.State().Damage = std::numeric_limits<std::int32_t>::max();
    program.Sprites().Image2.Top = 2300; // over the collision line, in the player's column
    program.Sprites().Image2.Left = program.Sprites().Image1.Left;
    program.Form1_Timer1_Timer();
    ASSERT_TRUE(page.Has("error 実行時エラー: オーバーフローしました。\nVORKレースを終了します。"));
    EXPECT_FALSE(page.Has("ended 1")) << "the ended state waits for the box";
    const float before = PlayerLeft();
    EXPECT_FALSE(Key("4"));
    EXPECT_EQ(PlayerLeft(), before) << "no key reaches the race behind the box";
    // Dismissing the box does both at once, with no turn of the loop between; the status is 1
    // here, where an ordinary close gives 0.
    windows.ErrorDismissed();
    EXPECT_TRUE(page.Has("hide error"));
    EXPECT_TRUE(page.Has("ended 1"));
}

// Never early by the browser's whole milliseconds: the pace catches up a late wake, and an early
// one only costs another arming.
TEST(TimerWait, RoundsUpToWholeMilliseconds) {
    using namespace std::chrono_literals;
    // 15.625 ms rounds up to 16 and 15 µs to 1, while a whole 15 ms stays as it is; a wait already
    // past gives 0, never a negative number.
    const std::pair<std::chrono::steady_clock::duration, int> cases[] = {
        {15625us, 16}, {15us, 1}, {15ms, 15}, {15001us, 16}, {0ms, 0}, {-3ms, 0},
    };
    for (const auto& [wait, milliseconds] : cases) {
        EXPECT_EQ(TimerWaitMilliseconds(wait), milliseconds)
            << std::chrono::duration_cast<std::chrono::microseconds>(wait).count() << " us";
    }
}

// The viewport in CSS pixels with its device pixel ratio, then the scale and the place of the keys
// expected for it.
struct Viewport {
    const char* name;
    double width, height, ratio;
    bool touchKeys;
    double devicePerPixel;
    TouchKeys keys;
};

// The race window's frame, 244 by 239 design pixels, on the screens the page meets.
TEST(FitToViewport, TheLargestWholeNumberOfDevicePixelsThatFits) {
    // The phone upright has 1170 by 2532 device pixels: keys under need 244 by 335, so 4.79 gives
    // 4; keys beside need 372 by 239, so 3.14 gives only 3. Turned, beside gives 4 (1170 / 239 is
    // 4.89) and under 3 (1170 / 335 is 3.49).
    const Viewport cases[] = {
        {"a desktop browser, 800 by 600", 800, 600, 1, false, 2, TouchKeys::None},
        {"1024 by 768", 1024, 768, 1, false, 3, TouchKeys::None},
        {"a phone's width at one device pixel", 360, 640, 1, false, 1, TouchKeys::None},
        {"a 4K monitor at twice", 1920, 1080, 2, false, 9, TouchKeys::None},
        {"zoomed to 125 %: 800 by 600 device pixels", 640, 480, 1.25, false, 2, TouchKeys::None},
        {"a zoom whose CSS size misses whole device pixels", 853.33, 640, 1.5, false, 4,
         TouchKeys::None},
        {"a phone upright, keys under", 390, 844, 3, true, 4, TouchKeys::Under},
        {"the phone turned, keys beside", 844, 390, 3, true, 4, TouchKeys::Beside},
        {"a tablet upright at twice", 768, 1024, 2, true, 6, TouchKeys::Under},
        {"smaller than the window: as much as fits", 200, 239, 1, false, 200.0 / 244,
         TouchKeys::None},
    };
    for (const Viewport& c : cases) {
        const Fit fit = FitToViewport(c.width, c.height, c.ratio, {244, 239}, c.touchKeys);
        // Compared with a few units of rounding allowed, since 200 / 244 and 4 / 3 have no exact
        // double.
        EXPECT_DOUBLE_EQ(fit.devicePerPixel, c.devicePerPixel) << c.name;
        EXPECT_DOUBLE_EQ(fit.cssPerPixel, c.devicePerPixel / c.ratio) << c.name;
        EXPECT_EQ(fit.keys, c.keys) << c.name;
    }
}

} // namespace
} // namespace ui::web
