// The one place where twips, the unit of the game's layout, meet the toolkit's logical pixels.
#pragma once

#include <cmath>

namespace ui {

inline constexpr int TwipsPerPixel = 15;

// Positions snap to the nearest whole pixel: a steering step of 100 twips is 6 2/3 pixels.
inline int ToPixels(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

inline float ToTwips(int pixels) {
    return static_cast<float>(pixels * TwipsPerPixel);
}

} // namespace ui
