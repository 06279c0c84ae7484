// The game in a web page: the flow over the page's window system and synth, and the entries
// through which page.js hands over the browser's events as they come.
#include "ui/web/game.h"
#include "ui/web/pagewords.h"

#include <cstdint>
#include <emscripten/emscripten.h>
#include <optional>
#include <string>
#include <vector>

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

// The bytes page.js writes f1.mid into before handing it over.
std::vector<unsigned char> fetched;

ui::Window WindowOf(int window) {
    return window == static_cast<int>(ui::Window::Form1) ? ui::Window::Form1 : ui::Window::Form2;
}

} // namespace

// Each runs to its end from the browser's loop.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* vork_design() {
    static const std::string json = ui::web::PageJson();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE void vork_start() {
    windows.Attach(program);
    program.Start();
}

// 1 when the page keeps the key from the browser's own use (its default action).
EMSCRIPTEN_KEEPALIVE int vork_key(const char* key, const char* code, bool ctrl, bool alt, bool meta,
                                  bool repeat, bool composing) {
    return windows.Key({.key = key,
                        .code = code,
                        .held = {.ctrl = ctrl, .alt = alt, .meta = meta},
                        .repeat = repeat,
                        .composing = composing})
               ? 1
               : 0;
}

EMSCRIPTEN_KEEPALIVE void vork_pointer_down() {
    windows.PointerDown();
}

EMSCRIPTEN_KEEPALIVE void vork_close(int window) {
    windows.CloseBox(WindowOf(window));
}

// The control's name, empty for a window's client area; window -1 for anywhere else.
EMSCRIPTEN_KEEPALIVE void vork_focus_moved(int window, const char* control) {
    windows.FocusMoved(window < 0 ? std::nullopt : std::optional{WindowOf(window)}, control);
}

EMSCRIPTEN_KEEPALIVE void vork_coarse_pointer(int coarse) {
    windows.CoarsePointer(coarse != 0);
}

// An on-screen key: down 1 when pressed, 0 when released.
EMSCRIPTEN_KEEPALIVE void vork_touch_key(const char* key, int down) {
    windows.TouchKey(key, down != 0);
}

EMSCRIPTEN_KEEPALIVE void vork_repeat(int generation) {
    windows.RepeatWoke(generation);
}

EMSCRIPTEN_KEEPALIVE void vork_viewport_changed() {
    windows.ViewportChanged();
}

EMSCRIPTEN_KEEPALIVE void vork_click(int window, const char* control) {
    windows.Click(WindowOf(window), control);
}

EMSCRIPTEN_KEEPALIVE void vork_error_dismissed() {
    windows.ErrorDismissed();
}

EMSCRIPTEN_KEEPALIVE void vork_again() {
    windows.Again();
}

EMSCRIPTEN_KEEPALIVE void vork_timer(int generation) {
    windows.TimerWoke(generation);
}

EMSCRIPTEN_KEEPALIVE void vork_first_frame() {
    windows.FirstFrame();
}

EMSCRIPTEN_KEEPALIVE void vork_run_posted() {
    windows.RunPosted();
}

EMSCRIPTEN_KEEPALIVE void vork_music_open_failed(double open) {
    commands.OpenFailed(static_cast<std::uint64_t>(open));
}

// Where page.js writes the `size` bytes of f1.mid it fetched.
EMSCRIPTEN_KEEPALIVE unsigned char* vork_piece_buffer(int size) {
    fetched.assign(static_cast<std::size_t>(size > 0 ? size : 0), 0);
    return fetched.data();
}

// The fetched bytes checked and cleaned: the clean piece's length, 0 for a file that is none.
EMSCRIPTEN_KEEPALIVE int vork_take_piece() {
    commands.TakePiece(std::move(fetched));
    fetched = {};
    return commands.Piece() ? static_cast<int>(commands.Piece()->size()) : 0;
}

EMSCRIPTEN_KEEPALIVE const unsigned char* vork_piece() {
    return commands.Piece() ? commands.Piece()->data() : nullptr;
}

} // extern "C"

int main() {
    // The page starts the program once its font is in (vork_start); the runtime stays up.
    return 0;
}
