// The two windows' design handed to the page's script, sizes already in CSS pixels.
#pragma once

#include <string>

namespace ui::web {

// One JSON object: the title, and per window its caption, client size, background, icon and
// controls in stacking order (the first on top), each box converted by ui/twips.h.
std::string DesignJson();

// Every character the page can show, for the font subset made at build time.
std::string ShownText();

} // namespace ui::web
