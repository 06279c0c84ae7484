// The two windows' look as data: caption, client area, colours and the controls in stacking order.
#pragma once

#include "race/racestate.h"
#include "ui/twips.h"
#include "ui/windowsystem.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Every front end builds its windows from these records and keeps only how its toolkit makes and
// draws each kind of control; no place, size, colour, face or text of a window is written twice.
namespace ui::design {

inline constexpr std::string_view Title = "VORKレース"; // both captions and the error box's

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Where a colour comes from: the design's own value, or the desktop's colour for a role, which
// each toolkit looks up (and the player may have changed).
enum class Role {
    Own,
    Default,     // none set: what the toolkit gives this kind of control by itself
    ControlFace, // light grey by default
    ControlText, // black by default
    WindowText,  // black by default
};

struct Colour {
    Role role = Role::Default;
    Rgb own{}; // with Role::Own only

    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour Own(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return {Role::Own, {red, green, blue}};
}
inline constexpr Colour Default{Role::Default};
inline constexpr Colour ControlFace{Role::ControlFace};
inline constexpr Colour ControlText{Role::ControlText};
inline constexpr Colour WindowText{Role::WindowText};

inline constexpr Colour Black = Own(0, 0, 0);
inline constexpr Colour Yellow = Own(255, 255, 0);

// The face that the game's labels name, and the character set they ask it for.
inline constexpr std::string_view MsPGothic = "ＭＳ Ｐゴシック";
inline constexpr int JapaneseCharset = 128; // Shift-JIS

inline constexpr int Normal = 400;
inline constexpr int Bold = 700;

// Never italic, underlined or struck out.
struct Face {
    std::string_view family;
    int charset = 0;
    double points = 0;
    int weight = Normal;
};

enum class Kind {
    Timer,   // not drawn: the race's clock
    Picture, // an opaque picture at its own size, shown or hidden
    Label,   // a text box
    Shape,   // a filled rectangle with a one-pixel outline
    Button,  // a push button
};

enum class Align { Left, Right, Centre };

struct Control {
    std::string_view name; // "Label1", "Image2", "Shape1", "Command2"
    Kind kind = Kind::Label;
    TwipsRect box{};            // a picture's start place
    std::string_view text = {}; // initial text, UTF-8
    Colour fore = Default;      // text, or a shape's outline
    Colour back = Default;      // background, or a shape's fill; opaque unless Default
    bool border = false;        // a fixed single border
    Align align = Align::Left;
    std::optional<Face> face = std::nullopt; // none: the toolkit's default font
    bool fitsText = false;                   // the box grows or shrinks to its text from its corner
    int tabIndex = -1;                       // -1 where the design gives none
    std::string_view picture = {};           // the asset's name: "image1" for assets/image1.bmp
    bool visible = true;                     // at load
    int periodMs = 0;                        // a timer's asked-for period
};

struct WindowDesign {
    std::string_view name; // "Form1"
    std::string_view caption;
    TwipsSize client;
    Colour background;
    std::string_view icon; // the asset's name: "vork-race" (a 64 × 64, 16-colour picture)
    // A fixed single border: a title bar with the icon, the caption, the window menu and a close
    // box, never a minimise or maximise box; the user cannot resize it.
    std::span<const Control> controls; // stacking order: the first lies on top of all others
};

namespace detail {

inline constexpr TwipsRect StartBox(const race::Sprite& sprite) {
    return {static_cast<int>(sprite.Left), static_cast<int>(sprite.Top), sprite.Width,
            sprite.Height};
}

inline constexpr race::Sprites Start{};

inline constexpr Face ReadoutFace{MsPGothic, JapaneseCharset, 14.25, Bold};

inline constexpr std::array Form1Controls{
    Control{.name = "Timer1", .kind = Kind::Timer, .periodMs = 1},
    Control{.name = "Image4",
            .kind = Kind::Picture,
            .box = StartBox(Start.Image4),
            .picture = "image4",
            .visible = Start.Image4.Visible},
    Control{.name = "Label4",
            .kind = Kind::Label,
            .box = {2760, 1680, 720, 180},
            .text = "DAMAGE",
            .fore = ControlText,
            .back = ControlFace,
            .fitsText = true},
    Control{.name = "Label2",
            .kind = Kind::Label,
            .box = {2760, 720, 570, 180},
            .text = "SCORE",
            .fore = ControlText,
            .back = ControlFace,
            .fitsText = true},
    Control{.name = "Image3",
            .kind = Kind::Picture,
            .box = StartBox(Start.Image3),
            .picture = "image3",
            .visible = Start.Image3.Visible},
    Control{.name = "Label3",
            .kind = Kind::Label,
            .box = {2760, 1920, 735, 375},
            .text = "0",
            .fore = Yellow,
            .back = Black,
            .border = true,
            .align = Align::Right,
            .face = ReadoutFace},
    Control{.name = "Image1",
            .kind = Kind::Picture,
            .box = StartBox(Start.Image1),
            .picture = "image1",
            .visible = Start.Image1.Visible},
    Control{.name = "Image2",
            .kind = Kind::Picture,
            .box = StartBox(Start.Image2),
            .picture = "image2",
            .visible = Start.Image2.Visible},
    Control{.name = "Label1",
            .kind = Kind::Label,
            .box = {2760, 960, 735, 375},
            .text = "0",
            .fore = Yellow,
            .back = Black,
            .border = true,
            .align = Align::Right,
            .face = ReadoutFace},
    // Reaches 480 twips below the client area, so that its lower edge is never seen.
    Control{.name = "Shape1",
            .kind = Kind::Shape,
            .box = {120, 0, 2415, 3735},
            .fore = WindowText,
            .back = Own(192, 192, 192)},
};

inline constexpr std::array Form2Controls{
    Control{.name = "Label2",
            .kind = Kind::Label,
            .box = {480, 240, 855, 255},
            .text = "SCORE",
            .face = Face{MsPGothic, JapaneseCharset, 12, Bold},
            .tabIndex = 1},
    Control{.name = "Label1",
            .kind = Kind::Label,
            .box = {360, 720, 1215, 495},
            .fore = Yellow,
            .back = Black,
            .border = true,
            .align = Align::Right,
            .face = Face{MsPGothic, JapaneseCharset, 20.25, Normal},
            .tabIndex = 0},
    Control{.name = "Label3",
            .kind = Kind::Label,
            .box = {360, 1440, 1215, 375},
            .text = "猿並みですね",
            .fore = Yellow,
            .back = Black,
            .border = true,
            .align = Align::Right,
            .face = Face{MsPGothic, JapaneseCharset, 9.75, Normal},
            .tabIndex = 3},
    // Takes the focus when the window opens, the only control that can; neither the default
    // nor the cancel button.
    Control{.name = "Command2",
            .kind = Kind::Button,
            .box = {360, 2280, 1215, 375},
            .text = "終了",
            .align = Align::Centre,
            .tabIndex = 2},
};

} // namespace detail

inline constexpr WindowDesign Form1{
    .name = "Form1",
    .caption = Title,
    .client = {3630, 3255},
    .background = Own(128, 255, 255),
    .icon = "vork-race",
    .controls = detail::Form1Controls,
};

inline constexpr WindowDesign Form2{
    .name = "Form2",
    .caption = Title,
    .client = {1920, 3195},
    .background = Default,
    .icon = "vork-race",
    .controls = detail::Form2Controls,
};

inline constexpr const WindowDesign& Of(Window window) {
    return window == Window::Form1 ? Form1 : Form2;
}

// The control of that name; a name the design lacks stops the build where it is asked for in a
// constant expression.
inline constexpr const Control& Find(const WindowDesign& design, std::string_view name) {
    for (const Control& control : design.controls) {
        if (control.name == name) {
            return control;
        }
    }
    throw "no control of that name in the design";
}

inline constexpr std::string_view NameOf(Label label) {
    return label == Label::Label1 ? "Label1" : "Label3";
}

inline constexpr std::string_view NameOf(Image image) {
    constexpr std::string_view names[] = {"Image1", "Image2", "Image3", "Image4"};
    return names[static_cast<int>(image)];
}

} // namespace ui::design
