// Which characters a key press types into the race window: a browser's named keys and a
// toolkit's key text, as the page and the Qt window hand them to the flow.
#include "ui/keytyping.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Codes = std::vector<std::int16_t>;

constexpr KeyModifiers None{};
constexpr KeyModifiers Ctrl{.ctrl = true};
constexpr KeyModifiers Alt{.alt = true};
constexpr KeyModifiers Meta{.meta = true};

struct BrowserKey {
    const char* name; // the case
    const char* key;  // KeyboardEvent.key
    KeyModifiers held;
    Codes typed;
};

// What the race window's key handler gets for a key as a browser names it.
TEST(KeyTyping, BrowserKeysTypeWhatTheDesktopsKeyboardsType) {
    const BrowserKey cases[] = {
        {"Enter is a carriage return", "Enter", None, {13}},
        {"Backspace", "Backspace", None, {8}},
        {"Tab", "Tab", None, {9}},
        {"Escape", "Escape", None, {27}},
        {"a letter", "a", None, {'a'}},
        {"a capital", "Z", None, {'Z'}},
        {"the space bar", " ", None, {' '}},
        {"a digit", "4", None, {'4'}},
        {"a tilde", "~", None, {'~'}},
        {"a kana", "ア", None, {0x30a2}},
        {"a character beyond the first plane, as two units", "😀", None, {-10179, -8704}},
        {"Control and a letter", "a", Ctrl, {1}},
        {"Control and a capital", "A", Ctrl, {1}},
        {"Control and the last letter", "z", Ctrl, {26}},
        {"Control and @", "@", Ctrl, {0}},
        {"Control and [", "[", Ctrl, {27}},
        {"Control and _", "_", Ctrl, {31}},
        {"Control and a digit types the digit", "1", Ctrl, {'1'}},
        {"Control and Enter", "Enter", Ctrl, {13}},
        {"Alt and a digit is a shortcut", "4", Alt, {}},
        {"Alt and Enter", "Enter", Alt, {}},
        {"the logo key and a letter", "a", Meta, {}},
        {"an arrow", "ArrowLeft", None, {}},
        {"Shift alone", "Shift", None, {}},
        {"a function key", "F1", None, {}},
        {"Delete", "Delete", None, {}},
        {"Insert", "Insert", None, {}},
        {"a dead key", "Dead", None, {}},
        {"no key at all", "", None, {}},
        {"two characters are no one key", "ab", None, {}},
        {"a broken UTF-8 sequence", "\xe3\x82", None, {}},
    };
    for (const BrowserKey& c : cases) {
        EXPECT_EQ(TypedCharacters(BrowserKeyText(c.key, c.held), c.held), c.typed) << c.name;
    }
}

struct ToolkitText {
    const char* name;
    std::u16string text; // what the toolkit says the key types
    KeyModifiers held;
    Codes typed;
};

// Qt hands over the text X11 made of the key: each unit a character, but for shortcuts and
// Delete.
TEST(KeyTyping, ToolkitTextTypesEachUnitButShortcutsAndDelete) {
    const ToolkitText cases[] = {
        {"a digit", u"4", None, {'4'}},
        {"a carriage return", u"\r", None, {13}},
        {"a control character", u"\x01", Ctrl, {1}},
        {"every unit of a longer text", u"ab", None, {'a', 'b'}},
        {"Delete's character", u"\x7f", None, {}},
        {"Delete's character among others", u"a\x7f", None, {'a'}},
        {"Alt with text", u"4", Alt, {}},
        {"the logo key with text", u"4", Meta, {}},
        {"no text", u"", None, {}},
    };
    for (const ToolkitText& c : cases) {
        EXPECT_EQ(TypedCharacters(c.text, c.held), c.typed) << c.name;
    }
}

} // namespace
} // namespace ui
