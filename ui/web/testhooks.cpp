// Linked into the tests' copy of the page only: sets up a race's state as the flow's own tests
// do, so that the browser tests reach the error path.
#include "ui/web/game.h"

#include <emscripten/emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void vork_test_set_damage(int damage) {
    ui::web::TheGame().program.State().Damage = damage;
}

// The tests find the hook on the page's window.
EM_JS(void, js_register_test_hooks, (), {
    window.vorkTestSetDamage = function(damage) {
        Module._vork_test_set_damage(damage);
    };
});

namespace {

const bool registered = [] {
    js_register_test_hooks();
    return true;
}();

} // namespace
