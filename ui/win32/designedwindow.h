// A window of the design in GDI: its controls' fonts, texts, pictures and places, and their paint.
#pragma once

#include "race/racestate.h"
#include "ui/design.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace ui::win32 {

// A car picture as the program file carries it: a 24-bit bitmap, drawn unscaled at 96 dots per
// inch and pixel for pixel larger above.
struct Picture {
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
};

// Made, drawn and taken down with its window; the window's procedure stays its owner's, which
// passes on the paint and the change of DPI.
class DesignedWindow {
public:
    struct Class {
        HINSTANCE instance;
        const wchar_t* name;
        WNDPROC proc;
        HICON icon;
        HICON smallIcon;
    };
    // Makes the window hidden, with its buttons as child windows; `owner` is what the class's
    // procedure finds behind the window (Owner<T>).
    DesignedWindow(const design::WindowDesign& design, const Class& windowClass, void* owner);
    ~DesignedWindow();
    DesignedWindow(const DesignedWindow&) = delete;
    DesignedWindow& operator=(const DesignedWindow&) = delete;

    HWND Handle() const { return window_; }
    UINT Dpi() const { return dpi_; }
    // A button of the design, by its name.
    HWND Child(std::string_view name) const;
    // The font a label or button of the design is drawn with, by its name.
    HFONT FontOf(std::string_view name) const;

    // The flow's labels and cars, found once when the window is made: the race's ticks set them.
    void SetText(Label label, std::wstring text);
    void SetSprite(Image image, const race::Sprite& record);

    // Every drawn control, bottom first, over the window's background.
    void Paint(HDC dc) const;
    // WM_DPICHANGED: new fonts, the window where Windows suggests, the buttons at their places.
    void MoveToDpi(UINT dpi, LPARAM suggestedRect);
    // WM_DESTROY: the handle is gone.
    void Forget() { window_ = nullptr; }

private:
    struct Part {
        const design::Control* control;
        std::wstring text;
        race::Sprite sprite; // a picture's place, in twips
        Picture picture;
        HFONT font = nullptr;
        HWND child = nullptr;
    };

    const Part* Find(std::string_view name) const;
    RECT SpriteBox(const race::Sprite& sprite) const;
    void MakeFonts();
    void FreeFonts();
    void PlaceChildren();

    const design::WindowDesign& design_;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    std::vector<Part> parts_;       // in the design's order, the top first
    std::array<Part*, 2> labels_{}; // by Label, where the design has them
    std::array<Part*, 4> images_{}; // by Image
};

} // namespace ui::win32
