// A picture in memory for the front end's tests: 32 bits a pixel, top row first, white at first.
#pragma once

#include <cstdint>
#include <vector>
#include <windows.h>

namespace ui::win32::testing {

// Lets GDI draw through Dc() into a bitmap whose pixels come back as plain numbers, so that tests
// compare pictures with ==. The device context and bits_ reach the same DIB section: drawing goes
// in by one, Pixels copies out by the other.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // Negative for a top-down bitmap, which the indexing in Pixels relies on.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        Clear();
    }
    ~Canvas() {
        // A bitmap can't be deleted while selected, so the first one goes back in.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }

    void Clear() {
        RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }

    // The pixels of a box, row by row.
    std::vector<std::uint32_t> Pixels(const RECT& box) const {
        // GDI may batch calls; unflushed, the latest drawing could be missing from bits_.
        GdiFlush();
        std::vector<std::uint32_t> pixels;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                // 32-bit rows have no padding: at width 10, (3, 2) is entry 23. Nothing clips the
                // box, so it must lie within the picture.
                pixels.push_back(bits_[static_cast<std::size_t>(y) * width_ + x]);
            }
        }
        return pixels;
    }
    std::vector<std::uint32_t> Pixels() const { return Pixels({0, 0, width_, height_}); }

private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

} // namespace ui::win32::testing
