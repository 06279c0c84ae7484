// How the page's windows fit the browser's viewport, whatever its size and zoom.
#pragma once

namespace ui::web {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The on-screen keys, in design pixels: each key's size and its distance from the race window.
inline constexpr PixelSize kTouchKey{56, 40};
inline constexpr int kTouchKeyGap = 8;

enum class TouchKeys { None, Under, Beside };

struct Fit {
    double devicePerPixel = 1; // the device pixels one design pixel takes
    double cssPerPixel = 1;    // the same in CSS pixels
    TouchKeys keys = TouchKeys::None;
};

// The rule: the largest whole number of device pixels per design pixel at which the window,
// centred on the viewport, still has room on both sides of it for the on-screen keys where they
// are shown; at least one, and less only where even one does not fit (then exactly as much as
// fits, so that no window is ever off-screen). The keys go under the window or beside it,
// whichever lets it be larger; under on a tie.
Fit FitToViewport(double cssWidth, double cssHeight, double ratio, PixelSize window,
                  bool touchKeys);

} // namespace ui::web
