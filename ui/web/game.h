// The one run of the game a page holds: its window system, its music commands and its flow.
#pragma once

#include "ui/program.h"
#include "ui/web/webcommands.h"
#include "ui/web/webwindows.h"

namespace ui::web {

struct Game {
    WebWindows windows;
    WebCommands commands;
    Program program{windows, commands};
};

Game& TheGame();

} // namespace ui::web
