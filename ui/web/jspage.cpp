// The page's script, page.js and music.js, as the Page that C++ draws on.
#include "ui/web/jspage.h"

#include <emscripten/emscripten.h>

// Texts cross as a pointer and a length in UTF-8.
EM_JS(void, js_make, (int window), { Module.vork.make(window); });
EM_JS(void, js_show, (int window), { Module.vork.show(window); });
EM_JS(void, js_move, (int window, int left, int top), { Module.vork.move(window, left, top); });
EM_JS(void, js_destroy, (int window), { Module.vork.destroy(window); });
// Both lengths are byte counts that tell UTF8ToString where to stop, since a string_view need not
// end in a zero byte. The script gets strings of its own, so the views may go once the call
// returns.
EM_JS(void, js_set_text,
      (int window, const char* name, int nameLength, const char* text, int length),
      { Module.vork.setText(window, UTF8ToString(name, nameLength), UTF8ToString(text, length)); });
// A bool crosses as 0 or 1, and `visible != 0` makes it a real JavaScript boolean again.
EM_JS(void, js_set_picture, (const char* name, int nameLength, int left, int top, int visible),
      { Module.vork.setPicture(UTF8ToString(name, nameLength), left, top, visible != 0); });
EM_JS(void, js_place_touch_key,
      (const char* key, int keyLength, int left, int top, int width, int height, int visible), {
          Module.vork.placeTouchKey(UTF8ToString(key, keyLength), left, top, width, height,
                                    visible != 0);
      });
// The generation goes out with the wait and comes back through vork_repeat, so that a wake armed
// earlier can be told from the current one.
EM_JS(void, js_arm_repeat, (int milliseconds, int generation),
      { Module.vork.armRepeat(milliseconds, generation); });
EM_JS(void, js_focus, (int window, const char* name, int nameLength),
      { Module.vork.focus(window, UTF8ToString(name, nameLength)); });
EM_JS(int, js_screen_width, (), { return Module.vork.screenWidth(); });
EM_JS(int, js_screen_height, (), { return Module.vork.screenHeight(); });
// With no parameter of that name, `window` here is the browser's global object, not a window's
// number as in the calls around it. A ratio that is undefined or 0 is given as 1.
EM_JS(double, js_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(void, js_fit, (double cssPerPixel, double devicePerPixel),
      { Module.vork.fit(cssPerPixel, devicePerPixel); });
EM_JS(int, js_outer_width, (int window), { return Module.vork.outerWidth(window); });
EM_JS(int, js_outer_height, (int window), { return Module.vork.outerHeight(window); });
EM_JS(void, js_post, (), { Module.vork.post(); });
EM_JS(void, js_arm_timer, (int milliseconds, int generation),
      { Module.vork.armTimer(milliseconds, generation); });
EM_JS(void, js_watch_first_frame, (), { Module.vork.watchFirstFrame(); });
EM_JS(void, js_show_error, (const char* text, int length),
      { Module.vork.showError(UTF8ToString(text, length)); });
EM_JS(void, js_hide_error, (), { Module.vork.hideError(); });
EM_JS(void, js_show_ended, (int status), { Module.vork.showEnded(status); });
EM_JS(void, js_reload, (), { Module.vork.reload(); });
EM_JS(void, js_prepare_music, (int loop), { Module.vork.music.prepare(loop != 0); });
EM_JS(void, js_unlock_music, (), { Module.vork.music.unlock(); });
// `open` is a 64-bit integer where vork_music_open_failed takes it back; as a double it stays
// exact up to 2^53. This call goes to Module.vork itself, while the other music calls go to its
// music object.
EM_JS(void, js_music_work, (int command, double open), { Module.vork.musicWork(command, open); });
EM_JS(void, js_shut_down_music, (), { Module.vork.music.shutdown(); });

namespace ui::web {

namespace {

// Counts bytes, not characters: 終了 gives 6. The result is an int because that is what the EM_JS
// parameters take, so a text must stay below 2 GiB.
int Length(std::string_view text) {
    return static_cast<int>(text.size());
}

} // namespace

void JsPage::Make(int window) {
    js_make(window);
}

void JsPage::Show(int window) {
    js_show(window);
}

void JsPage::Move(int window, int left, int top) {
    js_move(window, left, top);
}

void JsPage::Destroy(int window) {
    js_destroy(window);
}

void JsPage::SetText(int window, std::string_view control, std::string_view utf8) {
    js_set_text(window, control.data(), Length(control), utf8.data(), Length(utf8));
}

void JsPage::SetPicture(std::string_view control, int left, int top, bool visible) {
    js_set_picture(control.data(), Length(control), left, top, visible ? 1 : 0);
}

void JsPage::PlaceTouchKey(std::string_view key, int left, int top, int width, int height,
                           bool visible) {
    js_place_touch_key(key.data(), Length(key), left, top, width, height, visible ? 1 : 0);
}

// Kept apart from ArmTimer, as each has its own entry to wake: vork_repeat for a held on-screen
// key, vork_timer for the program's timer.
void JsPage::ArmRepeat(int milliseconds, int generation) {
    js_arm_repeat(milliseconds, generation);
}

// An empty control, meaning the client area, crosses with length 0 and reaches the script as an
// empty string.
void JsPage::Focus(int window, std::string_view control) {
    js_focus(window, control.data(), Length(control));
}

int JsPage::ScreenWidth() const {
    return js_screen_width();
}

int JsPage::ScreenHeight() const {
    return js_screen_height();
}

double JsPage::DevicePixelRatio() const {
    return js_device_pixel_ratio();
}

// Both arguments are doubles, so swapping them would still compile; at a ratio of 1 they are equal
// and the mistake would not show.
void JsPage::Fit(double cssPerPixel, double devicePerPixel) {
    js_fit(cssPerPixel, devicePerPixel);
}

int JsPage::OuterWidth(int window) const {
    return js_outer_width(window);
}

int JsPage::OuterHeight(int window) const {
    return js_outer_height(window);
}

void JsPage::Post() {
    js_post();
}

void JsPage::ArmTimer(int milliseconds, int generation) {
    js_arm_timer(milliseconds, generation);
}

void JsPage::WatchFirstFrame() {
    js_watch_first_frame();
}

void JsPage::ShowError(std::string_view utf8) {
    js_show_error(utf8.data(), Length(utf8));
}

void JsPage::HideError() {
    js_hide_error();
}

void JsPage::ShowEnded(int status) {
    js_show_ended(status);
}

void JsPage::Reload() {
    js_reload();
}

void JsPage::PrepareMusic(bool loop) {
    js_prepare_music(loop ? 1 : 0);
}

void JsPage::UnlockMusic() {
    js_unlock_music();
}

void JsPage::MusicWork(int command, double open) {
    js_music_work(command, open);
}

void JsPage::ShutDownMusic() {
    js_shut_down_music();
}

} // namespace ui::web
