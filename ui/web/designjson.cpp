// What the page's script is handed beside the design, and every character the page can show.
#include "ui/web/designjson.h"

#include "race/runtimeerror.h"
#include "ui/design.h"
#include "ui/designjson.h"
#include "ui/form2.h"
#include "ui/program.h"

#include <new>
#include <stdexcept>

namespace ui::web {

namespace {

// The page's own words once the program has ended: it offers a new run.
constexpr std::string_view EndedMessage = "VORKレースは終了しました。";
constexpr std::string_view EndedAgain = "もう一度遊ぶ";
constexpr std::string_view ErrorButton = "OK";

} // namespace

std::string PageJson() {
    // The design, with the page's own words beside it.
    std::string out = "{" + DesignJsonMembers() + ",";
    for (const auto& [key, text] : {std::pair{"ended", EndedMessage},
                                    std::pair{"again", EndedAgain}, std::pair{"ok", ErrorButton}}) {
        out += '"';
        out += key;
        out += "\":\"";
        out += text; // plain words: nothing in them to escape
        out += "\",";
    }
    out.back() = '}';
    return out;
}

std::string ShownText() {
    std::string text(design::Title);
    for (const design::WindowDesign* window : {&design::Form1, &design::Form2}) {
        text += window->caption;
        for (const design::Control& control : window->controls) {
            text += control.text;
        }
    }
    for (const std::int16_t score : {0, 61, 131, 251}) {
        text += RatingMessage(score);
    }
    // The error box's words, whatever the error; another exception's own words are ASCII.
    const race::OverflowError overflow("");
    const std::bad_alloc memory;
    const std::runtime_error other("");
    for (const std::exception* error :
         {static_cast<const std::exception*>(&overflow),
          static_cast<const std::exception*>(&memory), static_cast<const std::exception*>(&other),
          static_cast<const std::exception*>(nullptr)}) {
        text += Program::ErrorMessage(error);
    }
    text += EndedMessage;
    text += EndedAgain;
    for (char c = 0x20; c < 0x7f; ++c) {
        text += c; // read-outs, digits and the minus sign, and any ASCII an error may quote
    }
    return text;
}

} // namespace ui::web
