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

// What a window of the design does with the messages that are its own: its paint, its input,
// its close.
class MessageHandler {
public:
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~MessageHandler() = default;
};

// Made, drawn and taken down with its window. Its procedure prints the window, follows a change
// of DPI and forgets the handle when it goes; every other message, from the window's making to
// its end, goes to the owner.
class DesignedWindow {
public:
    struct Class {
        HINSTANCE instance;
        const wchar_t* name;
        HICON icon;
        HICON smallIcon;
    };
    // Makes the window hidden, with its buttons as child windows.
    DesignedWindow(const design::WindowDesign& design, const Class& windowClass,
                   MessageHandler& owner);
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

private:
    struct Part {
        const design::Control* control;
        std::wstring text;
        race::Sprite sprite; // a picture's place, in twips
        Picture picture;
        HFONT font = nullptr;
        HWND child = nullptr;
    };

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // WM_DPICHANGED: new fonts, the window where Windows suggests, the buttons at their places.
    void MoveToDpi(UINT dpi, LPARAM suggestedRect);
    const Part* Find(std::string_view name) const;
    RECT SpriteBox(const race::Sprite& sprite) const;
    void MakeFonts();
    void FreeFonts();
    void PlaceChildren();

    const design::WindowDesign& design_;
    MessageHandler& owner_;
    HWND window_ = nullptr; // null while it is made and once it is gone
    UINT dpi_ = 96;
    std::vector<Part> parts_;       // in the design's order, the top first
    std::array<Part*, 2> labels_{}; // by Label, where the design has them
    std::array<Part*, 4> images_{}; // by Image
};

} // namespace ui::win32
