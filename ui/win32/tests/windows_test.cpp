// The Win32 windows as the flow drives them, read back from their pixels: the read-outs show
// the counters they are for, and what the race window shows after a move is what it would show
// drawn anew.
#include "music/commandlayer.h"
#include "ui/design.h"
#include "ui/program.h"
#include "ui/win32/gdi.h"
#include "ui/win32/tests/canvas.h"
#include "ui/win32/win32windows.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace ui::win32 {
namespace {

class Silent : public music::CommandLayer {
public:
    int Send(std::string_view) override { return 0; }
};

using testing::Canvas;

HWND RaceWindowOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM result) {
            std::array<wchar_t, 64> name{};
            GetClassNameW(window, name.data(), static_cast<int>(name.size()));
            if (std::wstring(name.data()) == L"VorkRaceForm1") {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A read-out as it must look with that text: drawn alone, as the race window draws its labels.
std::vector<std::uint32_t> ReadoutShowing(const design::Control& control, std::string_view text,
                                          UINT dpi) {
    const RECT box = PixelBox(control.box, dpi);
    Canvas picture(box.right, box.bottom);
    HFONT font = JapaneseFont(*control.face, dpi);
    DrawLabel(picture.Dc(), box, Wide(text), font,
              {ColourOf(control.fore, design::Role::ControlText),
               ColourOf(control.back, design::Role::ControlFace), control.border, control.align},
              dpi);
    DeleteObject(font);
    return picture.Pixels(box);
}

// The race window's client area as a whole new paint draws it.
std::vector<std::uint32_t> Repainted(HWND window, const RECT& client) {
    Canvas canvas(client.right, client.bottom);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Dc()), PRF_CLIENT);
    return canvas.Pixels();
}

// And as it stands in the window, once it has painted what it was told was out of date.
std::vector<std::uint32_t> OnScreen(HWND window, const RECT& client) {
    UpdateWindow(window);
    Canvas canvas(client.right, client.bottom);
    HDC dc = GetDC(window);
    BitBlt(canvas.Dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return canvas.Pixels();
}

// Where two pictures of the client area first differ, for the failure's message.
std::string FirstDifference(const std::vector<std::uint32_t>& shown,
                            const std::vector<std::uint32_t>& drawn, LONG width) {
    for (std::size_t i = 0; i < shown.size() && i < drawn.size(); ++i) {
        if (shown[i] != drawn[i]) {
            char where[96];
            std::snprintf(where, sizeof where, "(%ld, %ld) shows %06x where a new paint has %06x",
                          static_cast<long>(i % width), static_cast<long>(i / width),
                          shown[i] & 0xFFFFFFu, drawn[i] & 0xFFFFFFu);
            return where;
        }
    }
    return "no pixel";
}

// The game started on this thread with its race window up, and closed again after the test.
class RaceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windows.Attach(program);
        program.Start();
        ASSERT_FALSE(program.HasEnded());
        race = RaceWindowOf(GetCurrentThreadId());
        ASSERT_NE(race, nullptr);
        GetClientRect(race, &client);
    }
    void TearDown() override { program.Form1_Close(); }

    Silent commands;
    Win32Windows windows{GetModuleHandleW(nullptr)};
    Program program{windows, commands};
    HWND race = nullptr;
    RECT client{};
};

TEST_F(RaceWindow, ACarThatMovedIsDrawnWhereItWentAndNoLongerWhereItWas) {
    ASSERT_TRUE(IsWindowVisible(race));
    ASSERT_TRUE(OnScreen(race, client) == Repainted(race, client)) << "the first frame";

    // The blue car falls down the road a tick at a time; the red one is steered a step left, then
    // two right.
    for (const char typed : {'\0', '4', '\0', '6', '6', '\0'}) {
        if (typed) {
            program.Form1_Form_KeyPress(typed);
        } else {
            program.Form1_Timer1_Timer();
        }
        const auto shown = OnScreen(race, client);
        const auto drawn = Repainted(race, client);
        EXPECT_TRUE(shown == drawn)
            << "after " << (typed ? std::string("typing ") + typed : std::string("a tick"))
            << " the window's " << FirstDifference(shown, drawn, client.right);
    }
}

TEST_F(RaceWindow, TheReadoutsShowScoreAndDamageEachInItsOwnBoxAfterACollision) {
    // The blue car over the player's at the foot of the road: the tick counts a point of damage
    // and, as the car goes round again, a point of score; the two read-outs are written and differ.
    program.State().Score = 37;
    program.State().Damage = 4;
    program.Sprites().Image2.Left = 1200;
    program.Sprites().Image2.Top = 3385;
    program.Form1_Timer1_Timer();
    ASSERT_EQ(program.State().Score, 38);
    ASSERT_EQ(program.State().Damage, 5);

    const UINT dpi = GetDpiForWindow(race);
    Canvas window(client.right, client.bottom);
    SendMessageW(race, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(window.Dc()), PRF_CLIENT);

    const design::Control& score = design::Find(design::Form1, "Label1");
    const design::Control& damage = design::Find(design::Form1, "Label3");
    const auto shown = [&](const design::Control& control) {
        return window.Pixels(PixelBox(control.box, dpi));
    };
    // Pixel for pixel (the pictures are too long to print).
    EXPECT_TRUE(shown(score) == ReadoutShowing(score, "38", dpi)) << "the score box shows not 38";
    EXPECT_TRUE(shown(damage) == ReadoutShowing(damage, "5", dpi)) << "the damage box shows not 5";
    // And the two pictures tell the texts apart.
    EXPECT_TRUE(ReadoutShowing(score, "38", dpi) != ReadoutShowing(score, "5", dpi));
}

} // namespace
} // namespace ui::win32
