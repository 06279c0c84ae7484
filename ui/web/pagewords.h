// The page's own words beside the design, and every character the page can show.
#pragma once

#include <string>

namespace ui::web {

// The design's JSON (ui/designjson.h) with the page's own words beside it: "ended", "again" and
// "ok".
std::string PageJson();

// What the page says once the program has ended, built from the design's title.
std::string EndedMessage();

// Every character the page can show, for the font subset made at build time.
std::string ShownText();

} // namespace ui::web
