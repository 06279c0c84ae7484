// The game in a web page: the flow over the page's window system and synth.
#include "ui/web/designjson.h"
#include "ui/web/game.h"

#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>

namespace ui::web {

Game& TheGame() {
    static Game game;
    return game;
}

} // namespace ui::web

namespace {

ui::web::WebWindows& windows = ui::web::TheGame().windows;
ui::web::WebCommands& commands = ui::web::TheGame().commands;
ui::Program& program = ui::web::TheGame().program;

} // namespace

// The page's events, each run to its end from the browser's loop.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* vork_design() {
    static const std::string json = ui::web::PageJson();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE void vork_start() {
    windows.Attach(program);
    program.Start();
}

EMSCRIPTEN_KEEPALIVE void vork_key(int code) {
    program.Form1_Form_KeyPress(static_cast<std::int16_t>(code));
}

EMSCRIPTEN_KEEPALIVE void vork_timer(int generation) {
    windows.TimerWoke(generation);
}

EMSCRIPTEN_KEEPALIVE void vork_first_frame() {
    program.Form1_FirstFrame();
}

EMSCRIPTEN_KEEPALIVE void vork_close(int window) {
    if (window == static_cast<int>(ui::Window::Form1)) {
        program.Form1_Close();
    } else {
        program.Form2_Close();
    }
}

EMSCRIPTEN_KEEPALIVE void vork_quit_click() {
    program.Form2_Command2_Click();
}

EMSCRIPTEN_KEEPALIVE void vork_run_posted() {
    windows.RunPosted();
}

EMSCRIPTEN_KEEPALIVE void vork_music_open_failed(double open) {
    commands.OpenFailed(static_cast<std::uint64_t>(open));
}

} // extern "C"

int main() {
    // The page starts the program once its font is in (vork_start); the runtime stays up.
    return 0;
}
