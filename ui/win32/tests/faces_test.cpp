// Every text of both windows in the font the front end gives its control, at 96, 144 and 192
// dots per inch: each character drawn with a glyph of its own, never the empty box that GDI
// draws for a character the face lacks. Run in the test prefix (the design's face stood in for
// by IPAPGothic) and in a plain one, where the design's face is missing.
#include "ui/design.h"
#include "ui/form2.h"
#include "ui/win32/designedwindow.h"
#include "ui/win32/gdi.h"
#include "ui/win32/tests/canvas.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace ui::win32 {
namespace {

using testing::Canvas;

// One character alone, black on white.
std::vector<std::uint32_t> Draw(Canvas& canvas, HFONT font, wchar_t character) {
    canvas.Clear();
    const HGDIOBJ old = SelectObject(canvas.Dc(), font);
    SetTextColor(canvas.Dc(), RGB(0, 0, 0));
    SetBkMode(canvas.Dc(), TRANSPARENT);
    TextOutW(canvas.Dc(), 4, 4, &character, 1);
    SelectObject(canvas.Dc(), old);
    return canvas.Pixels();
}

// A character the font has no glyph for, to see what GDI draws in its place.
wchar_t Missing(HDC dc, HFONT font) {
    const HGDIOBJ old = SelectObject(dc, font);
    wchar_t found = 0;
    for (wchar_t candidate : {L'\xE000', L'\xE123', L'\xF000', L'\x0378', L'\xFFFE'}) {
        WORD glyph = 0;
        if (GetGlyphIndicesW(dc, &candidate, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
            glyph == 0xFFFF) {
            found = candidate;
            break;
        }
    }
    SelectObject(dc, old);
    return found;
}

std::wstring FaceOf(HDC dc, HFONT font) {
    const HGDIOBJ old = SelectObject(dc, font);
    std::array<wchar_t, LF_FACESIZE> face{};
    GetTextFaceW(dc, static_cast<int>(face.size()), face.data());
    SelectObject(dc, old);
    return face.data();
}

std::string Narrow(std::wstring_view wide) {
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

// What each control may ever show: its design's text, the read-outs' digits and sign, the
// ratings.
std::wstring TextsOf(const design::WindowDesign& window, const design::Control& control) {
    std::string texts(control.text);
    if (control.name == "Label1" || (window.name == "Form1" && control.name == "Label3")) {
        texts += "-0123456789";
    }
    if (window.name == "Form2" && control.name == "Label3") {
        for (const std::int16_t score : {0, 61, 131, 251}) {
            texts += RatingMessage(score);
        }
    }
    return Wide(texts);
}

// A window of the design that handles nothing of its own.
struct Plain final : MessageHandler {
    const DesignedWindow* look = nullptr;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return DefWindowProcW(look->Handle(), message, wParam, lParam);
    }
};

TEST(Faces, EveryTextOfBothWindowsIsDrawnWithGlyphsAtEveryScale) {
    for (const design::WindowDesign* window : {&design::Form1, &design::Form2}) {
        Plain plain;
        DesignedWindow look(*window,
                            {GetModuleHandleW(nullptr), L"VorkFacesTest", nullptr, nullptr}, plain);
        plain.look = &look;
        for (const UINT dpi : {96u, 144u, 192u}) {
            RECT suggested{0, 0, 400, 400};
            SendMessageW(look.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            Canvas canvas(4 * static_cast<int>(dpi) / 3, 4 * static_cast<int>(dpi) / 3);
            for (const design::Control& control : window->controls) {
                if (control.kind != design::Kind::Label && control.kind != design::Kind::Button) {
                    continue;
                }
                const HFONT font = control.kind == design::Kind::Button
                                       ? reinterpret_cast<HFONT>(SendMessageW(
                                             look.Child(control.name), WM_GETFONT, 0, 0))
                                       : look.FontOf(control.name);
                ASSERT_NE(font, nullptr) << control.name;
                const std::string where = std::string(window->name) + "." +
                                          std::string(control.name) + " at " + std::to_string(dpi) +
                                          " dpi in " + Narrow(FaceOf(canvas.Dc(), font));
                const wchar_t missing = Missing(canvas.Dc(), font);
                ASSERT_NE(missing, 0) << where << ": no character without a glyph to compare";
                const std::vector<std::uint32_t> box = Draw(canvas, font, missing);
                const std::vector<std::uint32_t> blank = Draw(canvas, font, L' ');
                for (const wchar_t character : TextsOf(*window, control)) {
                    const std::vector<std::uint32_t> drawn = Draw(canvas, font, character);
                    EXPECT_TRUE(drawn != box) << where << ": U+" << std::hex
                                              << static_cast<int>(character) << " is an empty box";
                    EXPECT_TRUE(drawn != blank) << where << ": U+" << std::hex
                                                << static_cast<int>(character) << " is not drawn";
                }
                if (dpi == 96 && control.name == "Command2") {
                    ::testing::Test::RecordProperty("button_face",
                                                    Narrow(FaceOf(canvas.Dc(), font)));
                }
                if (dpi == 96 && control.name == "Label1") {
                    ::testing::Test::RecordProperty(std::string(window->name) + "_readout_face",
                                                    Narrow(FaceOf(canvas.Dc(), font)));
                }
            }
        }
    }
}

} // namespace
} // namespace ui::win32
