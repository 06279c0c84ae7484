// design-dump: prints the two windows' design as JSON, for the end-to-end checks that hold every
// front end's windows to it.
#include "ui/design.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace ui::design;

// JSON strings; the design's texts are UTF-8 without control characters or quotes, but escape
// them anyway so that a later text cannot break the output.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string ColourJson(const Colour& colour) {
    switch (colour.role) {
    case Role::Own: {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "[%d, %d, %d]", colour.own.red, colour.own.green,
                      colour.own.blue);
        return rgb;
    }
    case Role::Default:
        return "\"Default\"";
    case Role::ControlFace:
        return "\"ControlFace\"";
    case Role::ControlText:
        return "\"ControlText\"";
    case Role::WindowText:
        return "\"WindowText\"";
    }
    return "null";
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Timer:
        return "Timer";
    case Kind::Picture:
        return "Picture";
    case Kind::Label:
        return "Label";
    case Kind::Shape:
        return "Shape";
    case Kind::Button:
        return "Button";
    }
    return "";
}

const char* AlignName(Align align) {
    switch (align) {
    case Align::Left:
        return "Left";
    case Align::Right:
        return "Right";
    case Align::Centre:
        return "Centre";
    }
    return "";
}

void Print(const WindowDesign& design, bool last) {
    std::printf("  %s: {\n", Quoted(design.name).c_str());
    std::printf("    \"caption\": %s,\n", Quoted(design.caption).c_str());
    std::printf("    \"client\": [%g, %g],\n", design.client.Width, design.client.Height);
    std::printf("    \"background\": %s,\n", ColourJson(design.background).c_str());
    std::printf("    \"controls\": [\n");
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        const Control& c = design.controls[i];
        std::printf(
            "      {\"name\": %s, \"kind\": \"%s\", \"box\": [%d, %d, %d, %d], \"text\": %s, "
            "\"fore\": %s, \"back\": %s, \"border\": %s, \"align\": \"%s\", "
            "\"fitsText\": %s, \"picture\": %s, \"visible\": %s}%s\n",
            Quoted(c.name).c_str(), KindName(c.kind), c.box.Left, c.box.Top, c.box.Width,
            c.box.Height, Quoted(c.text).c_str(), ColourJson(c.fore).c_str(),
            ColourJson(c.back).c_str(), c.border ? "true" : "false", AlignName(c.align),
            c.fitsText ? "true" : "false", Quoted(c.picture).c_str(), c.visible ? "true" : "false",
            i + 1 < design.controls.size() ? "," : "");
    }
    std::printf("    ]\n  }%s\n", last ? "" : ",");
}

} // namespace

// usage: design-dump [FILE] (standard output without one)
int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && !std::freopen(argv[1], "w", stdout))) {
        std::fprintf(stderr, "usage: design-dump [FILE]\n");
        return 2;
    }
    std::printf("{\n");
    Print(Form1, false);
    Print(Form2, true);
    std::printf("}\n");
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
