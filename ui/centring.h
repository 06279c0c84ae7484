// Where a window goes so that it stands centred on the screen, in twips.
#pragma once

#include <cmath>
#include <cstdint>

namespace ui {

// The difference goes to the nearest whole number first (ties to the even one), then is halved
// toward zero, so an odd remainder is dropped and a screen smaller than the window gives a
// negative origin.
inline std::int32_t CentredOrigin(float screen, float outer) {
    const float difference = screen - outer;
    const auto whole = static_cast<std::int32_t>(std::nearbyint(difference));
    return whole / 2;
}

} // namespace ui
