// Which characters a key press types into the race window, for every front end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The modifiers held with a key, as every toolkit reports them.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool meta = false; // the logo key
};

// The characters that a key's text types, one UTF-16 unit each, as the race window's key
// handler takes them. A chord with Alt or the logo key is a shortcut and types nothing, even
// where the toolkit gives it text; so does the 0x7f that X11 gives Delete, which types none
// where the game began.
std::vector<std::int16_t> TypedCharacters(std::u16string_view text, KeyModifiers modifiers);

// The text a key that a browser names (KeyboardEvent.key, UTF-8) types on a desktop keyboard:
// Enter a carriage return, Backspace, Tab and Escape their control characters, Control with a
// letter or one of @[\]^_ its control character, any other single character itself. Every
// other named key (arrows, function keys, Delete, Shift alone) types nothing.
std::u16string BrowserKeyText(std::string_view key, KeyModifiers modifiers);

} // namespace ui
