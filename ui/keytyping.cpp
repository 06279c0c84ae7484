// Which characters a key press types into the race window, for every front end.
#include "ui/keytyping.h"

#include <array>
#include <utility>

namespace ui {

namespace {

constexpr char16_t Delete = 0x7f;

// The named keys that type a character of their own.
constexpr std::array<std::pair<std::string_view, char16_t>, 4> NamedKeys{{
    {"Enter", u'\r'},
    {"Backspace", u'\b'},
    {"Tab", u'\t'},
    {"Escape", 0x1b},
}};

// The UTF-16 units of one UTF-8 character; empty unless `utf8` is exactly one whole character.
std::u16string OneCharacter(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xe  ? 3
                               : lead >> 3 == 0x1e ? 4
                                                   : 0;
    if (length == 0 || utf8.size() != length) {
        return {};
    }
    char32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto unit = static_cast<unsigned char>(utf8[i]);
        if (unit >> 6 != 0x2) {
            return {};
        }
        code = (code << 6) | (unit & 0x3f);
    }
    if (code < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(code));
    }
    code -= 0x10000;
    return {static_cast<char16_t>(0xd800 + (code >> 10)),
            static_cast<char16_t>(0xdc00 + (code & 0x3ff))};
}

} // namespace

std::vector<std::int16_t> TypedCharacters(std::u16string_view text, KeyModifiers modifiers) {
    std::vector<std::int16_t> codes;
    if (modifiers.alt || modifiers.meta) {
        return codes;
    }
    for (const char16_t unit : text) {
        if (unit != Delete) {
            codes.push_back(static_cast<std::int16_t>(unit));
        }
    }
    return codes;
}

std::u16string BrowserKeyText(std::string_view key, KeyModifiers modifiers) {
    for (const auto& [name, character] : NamedKeys) {
        if (key == name) {
            return std::u16string(1, character);
        }
    }
    std::u16string text = OneCharacter(key);
    if (modifiers.ctrl && text.size() == 1) {
        // Control and a letter types its control character, as the desktops' keyboards do.
        const char16_t c = text[0];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (letter || std::u16string_view(u"@[\\]^_").find(c) != std::u16string_view::npos) {
            text[0] = static_cast<char16_t>(c & 0x1f);
        }
    }
    return text;
}

} // namespace ui
