// The one run of the game a page holds: its page, window system, music commands and flow.
#pragma once

#include "music/commandlayer.h"
#include "ui/program.h"
#include "ui/web/jspage.h"
#include "ui/web/webcommands.h"
#include "ui/web/webwindows.h"

namespace ui::web {

// The layer the flow speaks to: the page's commands themselves (game.cpp), or in the tests'
// build a recorder in front of them (testhooks.cpp).
music::CommandLayer& FlowCommands(WebCommands& commands);

struct Game {
    JsPage page;
    WebWindows windows{page};
    WebCommands commands{page};
    Program program{windows, FlowCommands(commands)};
};

Game& TheGame();

} // namespace ui::web
