// The one place where twips, the unit of the game's layout, meet a toolkit's pixels.
#pragma once

#include <cmath>

namespace ui {

// Logical pixels, as Qt and the browser count them; a Win32 window passes its monitor's DPI.
inline constexpr unsigned StandardDpi = 96;
inline constexpr int TwipsPerInch = 1440;

// A place and size in twips, from the top-left corner of a window's client area.
struct TwipsRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Positions snap to the nearest whole pixel: a steering step of 100 twips is 6 2/3 pixels at
// 96 dots per inch (15 twips a pixel).
inline int ToPixels(double twips, unsigned dpi = StandardDpi) {
    return static_cast<int>(std::lround(twips * dpi / TwipsPerInch));
}

inline float ToTwips(int pixels, unsigned dpi = StandardDpi) {
    return static_cast<float>(static_cast<double>(pixels) * TwipsPerInch / dpi);
}

// Each of the four rounded on its own, so that boxes of the same size are drawn the same size
// wherever they stand.
inline PixelRect ToPixels(const TwipsRect& box, unsigned dpi = StandardDpi) {
    return {ToPixels(box.Left, dpi), ToPixels(box.Top, dpi), ToPixels(box.Width, dpi),
            ToPixels(box.Height, dpi)};
}

} // namespace ui
