// The page's own words beside the design, and every character the page can show.
#include "ui/web/pagewords.h"

#include "race/runtimeerror.h"
#include "ui/design.h"
#include "ui/designjson.h"
#include "ui/form2.h"
#include "ui/program.h"

#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <string_view>

namespace ui::web {

namespace {

// The page's own words once the program has ended: it offers a new run.
constexpr std::string_view EndedAgain = "もう一度遊ぶ";
constexpr std::string_view ErrorButton = "OK";

} // namespace

std::string EndedMessage() {
    std::string message(design::Title);
    message.append("は終了しました。");
    return message;
}

std::string PageJson() {
    // The design, with the page's own words beside it.
    std::string out = "{";
    out.append(DesignJsonMembers());
    out += ',';
    const std::string ended = EndedMessage();
    for (const auto& [key, text] : {std::pair{"ended", std::string_view(ended)},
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
    // Every rating a score can get, whatever the rules' thresholds.
    std::set<std::string_view> ratings;
    for (int score = std::numeric_limits<std::int16_t>::min();
         score <= std::numeric_limits<std::int16_t>::max(); ++score) {
        ratings.insert(RatingMessage(static_cast<std::int16_t>(score)));
    }
    for (const std::string_view rating : ratings) {
        text += rating;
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
    text += EndedMessage();
    text += EndedAgain;
    for (char c = 0x20; c < 0x7f; ++c) {
        text += c; // read-outs, digits and the minus sign, and any ASCII an error may quote
    }
    return text;
}

} // namespace ui::web
