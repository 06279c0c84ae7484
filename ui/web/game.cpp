// The page's flow speaks to its music commands directly.
#include "ui/web/game.h"

namespace ui::web {

music::CommandLayer& FlowCommands(WebCommands& commands) {
    return commands;
}

} // namespace ui::web
