// How the page's windows fit the browser's viewport.
#include "ui/web/fit.h"

#include <algorithm>
#include <cmath>

namespace ui::web {

namespace {

PixelSize Need(PixelSize window, TouchKeys keys) {
    switch (keys) {
    case TouchKeys::Under:
        return {std::max(window.width, 2 * kTouchKey.width + kTouchKeyGap),
                window.height + 2 * (kTouchKeyGap + kTouchKey.height)};
    case TouchKeys::Beside:
        return {window.width + 2 * (kTouchKeyGap + kTouchKey.width),
                std::max(window.height, kTouchKey.height)};
    case TouchKeys::None:
        break;
    }
    return window;
}

// The device pixels per design pixel at which `need` just fits.
double Room(double deviceWidth, double deviceHeight, PixelSize need) {
    return std::min(deviceWidth / std::max(need.width, 1), deviceHeight / std::max(need.height, 1));
}

} // namespace

Fit FitToViewport(double cssWidth, double cssHeight, double ratio, PixelSize window,
                  bool touchKeys) {
    if (!(ratio > 0)) {
        ratio = 1;
    }
    // Whole device pixels: a zoomed viewport's CSS size times the ratio can miss them by a hair.
    const double deviceWidth = std::floor(cssWidth * ratio + 1e-6);
    const double deviceHeight = std::floor(cssHeight * ratio + 1e-6);
    TouchKeys keys = TouchKeys::None;
    double room = Room(deviceWidth, deviceHeight, window);
    if (touchKeys) {
        const double under = Room(deviceWidth, deviceHeight, Need(window, TouchKeys::Under));
        const double beside = Room(deviceWidth, deviceHeight, Need(window, TouchKeys::Beside));
        const bool besideLarger =
            std::floor(beside) > std::floor(under) || (std::floor(under) < 1 && beside > under);
        keys = besideLarger ? TouchKeys::Beside : TouchKeys::Under;
        room = besideLarger ? beside : under;
    }
    const double whole = std::floor(room);
    const double devicePerPixel = whole >= 1 ? whole : room;
    return {devicePerPixel, devicePerPixel / ratio, keys};
}

} // namespace ui::web
