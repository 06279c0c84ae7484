// The two windows' design as JSON, for what is written in other languages: the page's script and
// the end-to-end checks of every front end.
#include "ui/designjson.h"

#include "ui/design.h"
#include "ui/twips.h"

#include <cstdio>

namespace ui {

namespace {

void Quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void Key(std::string& out, std::string_view key) {
    Quoted(out, key);
    out += ':';
}

// Keeps six significant digits: whole numbers up to 999999 come out exact and without a point,
// while 13.33333333 is cut to 13.3333.
void Number(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    out += text;
}

std::string_view RoleName(design::Role role) {
    switch (role) {
    case design::Role::Own:
        return "own";
    case design::Role::ControlFace:
        return "controlFace";
    case design::Role::ControlText:
        return "controlText";
    case design::Role::WindowText:
        return "windowText";
    default:
        return "default";
    }
}

// The "rgb" member exists only for the role "own", so a reader must look at the role first; the
// other roles carry a name and no numbers.
void ColourJson(std::string& out, const design::Colour& colour) {
    out += '{';
    Key(out, "role");
    Quoted(out, RoleName(colour.role));
    if (colour.role == design::Role::Own) {
        char rgb[32];
        // The text brings its own leading comma because it follows "role". With channels up to 255
        // it takes at most 20 characters.
        std::snprintf(rgb, sizeof rgb, ",\"rgb\":[%u,%u,%u]", colour.own.red, colour.own.green,
                      colour.own.blue);
        out += rgb;
    }
    out += '}';
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a name here. Such a kind would come out as an empty string.
std::string_view KindName(design::Kind kind) {
    switch (kind) {
    case design::Kind::Timer:
        return "timer";
    case design::Kind::Picture:
        return "picture";
    case design::Kind::Label:
        return "label";
    case design::Kind::Shape:
        return "shape";
    case design::Kind::Button:
        return "button";
    }
    return "";
}

// Any alignment other than right or centre counts as left. "center" is spelt as in CSS.
std::string_view AlignName(design::Align align) {
    switch (align) {
    case design::Align::Right:
        return "right";
    case design::Align::Centre:
        return "center";
    default:
        return "left";
    }
}

// Converts the box from twips to whole pixels. The fixed text takes 35 characters and four 32-bit
// numbers at most 44, so the buffer holds the longest result.
void BoxJson(std::string& out, const TwipsRect& box) {
    const PixelRect pixels = ToPixels(box);
    char text[96];
    std::snprintf(text, sizeof text, "{\"left\":%d,\"top\":%d,\"width\":%d,\"height\":%d}",
                  pixels.left, pixels.top, pixels.width, pixels.height);
    out += text;
}

void ControlJson(std::string& out, const design::Control& control) {
    out += '{';
    Key(out, "name");
    Quoted(out, control.name);
    out += ',';
    Key(out, "kind");
    Quoted(out, KindName(control.kind));
    out += ',';
    Key(out, "box");
    BoxJson(out, control.box);
    out += ',';
    Key(out, "text");
    Quoted(out, control.text);
    out += ',';
    Key(out, "fore");
    ColourJson(out, control.fore);
    out += ',';
    Key(out, "back");
    ColourJson(out, control.back);
    out += ',';
    Key(out, "border");
    // Written without quotes, so that a reader gets a JSON boolean and not a string.
    out += control.border ? "true" : "false";
    out += ',';
    Key(out, "align");
    Quoted(out, AlignName(control.align));
    // The comma belongs to the branch: a control without a face of its own leaves out the whole
    // member and no stray comma stays behind.
    if (control.face) {
        out += ',';
        Key(out, "face");
        out += '{';
        Key(out, "family");
        Quoted(out, control.face->family);
        out += ',';
        // Points are 1/72 inch; the page's pixels are 1/96.
        Key(out, "size");
        // At 96 dots per inch, 9 points give 12 and 10 points give 13.3333.
        Number(out, control.face->points * StandardDpi / 72.0);
        out += ',';
        Key(out, "weight");
        Number(out, control.face->weight);
        out += '}';
    }
    out += ',';
    Key(out, "fitsText");
    out += control.fitsText ? "true" : "false";
    out += ',';
    Key(out, "tabIndex");
    Number(out, control.tabIndex);
    out += ',';
    Key(out, "picture");
    Quoted(out, control.picture);
    out += ',';
    Key(out, "visible");
    out += control.visible ? "true" : "false";
    out += '}';
}

void WindowJson(std::string& out, const design::WindowDesign& design) {
    out += '{';
    Key(out, "name");
    Quoted(out, design.name);
    out += ',';
    Key(out, "caption");
    Quoted(out, design.caption);
    out += ',';
    Key(out, "width");
    Number(out, ToPixels(design.client.Width));
    out += ',';
    Key(out, "height");
    Number(out, ToPixels(design.client.Height));
    out += ',';
    Key(out, "background");
    ColourJson(out, design.background);
    out += ',';
    Key(out, "icon");
    Quoted(out, design.icon);
    out += ',';
    Key(out, "controls");
    out += '[';
    // Commas go before every control but the first, so a window without controls still gives a
    // valid empty array.
    bool first = true;
    for (const design::Control& control : design.controls) {
        if (!first) {
            out += ',';
        }
        first = false;
        ControlJson(out, control);
    }
    out += "]}";
}

} // namespace

// Ends without a comma, so a caller that appends members must write the separating one itself.
std::string DesignJsonMembers() {
    std::string out;
    Key(out, "title");
    Quoted(out, design::Title);
    out += ',';
    Key(out, "windows");
    out += '[';
    WindowJson(out, design::Form1);
    out += ',';
    WindowJson(out, design::Form2);
    out += ']';
    return out;
}

std::string DesignJson() {
    return '{' + DesignJsonMembers() + '}';
}

} // namespace ui
