// Linked into the tests' copy of the page only, in place of game.cpp: the music commands the
// flow sends recorded where the tests read them, and a race's state set up as the flow's own
// tests do, so that the browser tests reach the error path and the results window at once.
#include "race/racetick.h"
#include "ui/web/game.h"

#include <emscripten/emscripten.h>

EM_JS(void, js_record_command, (const char* text, int length),
      { (window.vorkCommandLog = window.vorkCommandLog || []).push(UTF8ToString(text, length)); });

namespace ui::web {

namespace {

class RecordedCommands : public music::CommandLayer {
public:
    explicit RecordedCommands(music::CommandLayer& commands) : commands_(commands) {}
    int Send(std::string_view command) override {
        js_record_command(command.data(), static_cast<int>(command.size()));
        return commands_.Send(command);
    }

private:
    music::CommandLayer& commands_;
};

} // namespace

music::CommandLayer& FlowCommands(WebCommands& commands) {
    static RecordedCommands recorded{commands};
    return recorded;
}

} // namespace ui::web

extern "C" EMSCRIPTEN_KEEPALIVE void vork_test_set_damage(int damage) {
    ui::web::TheGame().program.State().Damage = damage;
}

// The blue car on the collision line in the player's column: the next tick's fall hits the player.
extern "C" EMSCRIPTEN_KEEPALIVE void vork_test_drop_rival_on_player() {
    race::Sprites& cars = ui::web::TheGame().program.Sprites();
    cars.Image2.Left = cars.Image1.Left;
    cars.Image2.Top = race::CollisionLine;
}

// The tests find the hooks on the page's window.
EM_JS(void, js_register_test_hooks, (), {
    window.vorkCommandLog = window.vorkCommandLog || [];
    window.vorkTestSetDamage = function(damage) {
        Module._vork_test_set_damage(damage);
    };
    window.vorkTestDropRivalOnPlayer = function() {
        Module._vork_test_drop_rival_on_player();
    };
});

namespace {

const bool registered = [] {
    js_register_test_hooks();
    return true;
}();

} // namespace
