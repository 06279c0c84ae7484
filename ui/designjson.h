// The two windows' design as JSON, for what is written in other languages: the page's script and
// the end-to-end checks of every front end.
#pragma once

#include <string>

namespace ui {

// One object: the title, and per window ("windows", Form1 then Form2) its name, caption, client
// size, background, icon and controls in stacking order (the first on top), every box and size
// in pixels at 96 dots per inch (ui/twips.h), a face's size in those pixels too.
std::string DesignJson();

// The same object's members without its braces, for a caller that adds members of its own.
std::string DesignJsonMembers();

} // namespace ui
