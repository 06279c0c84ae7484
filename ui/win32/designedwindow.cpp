// A window of the design in GDI: its controls' fonts, texts, pictures and places, and their paint.
#include "ui/win32/designedwindow.h"

#include "ui/win32/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ranges>
#include <stdexcept>

namespace ui::win32 {

namespace {

// Returns two pointers straight into the program's resource data, which Windows keeps mapped while
// the module is loaded, so nothing is copied and nothing has to be freed.
Picture LoadPicture(HINSTANCE instance, std::string_view name) {
    // Resource names are upper case: "image1" is IMAGE1.
    std::wstring resource = Wide(name);
    std::transform(resource.begin(), resource.end(), resource.begin(), ::towupper);
    HRSRC found = FindResourceW(instance, resource.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto* file = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    // A resource that was not found leaves `file` null, and the test stops there, before its size
    // is asked for. The least size is 14 + 40 = 54 bytes, the two headers that are read below.
    if (!file ||
        SizeofResource(instance, found) < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) {
        throw std::runtime_error("a car picture is missing from the program file");
    }
    // `bfOffBits` counts from the start of the file, not from the end of the headers, so it is
    // added to `file` itself.
    const auto* header = reinterpret_cast<const BITMAPFILEHEADER*>(file);
    return {reinterpret_cast<const BITMAPINFO*>(file + sizeof(BITMAPFILEHEADER)),
            file + header->bfOffBits};
}

race::Sprite StartSprite(const design::Control& control) {
    const TwipsRect& box = control.box;
    return {static_cast<float>(box.Left), static_cast<float>(box.Top), box.Width, box.Height,
            control.visible};
}

void Fill(HDC dc, const RECT& box, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

} // namespace

// The order matters: the parts come first, then the pointers into them, then the window, whose DPI
// the fonts and places need. Each part keeps a pointer to its control and the window a reference
// to the design, so the design must outlive this object.
DesignedWindow::DesignedWindow(const design::WindowDesign& design, const Class& windowClass,
                               MessageHandler& owner)
    : design_(design), owner_(owner) {
    HINSTANCE instance = windowClass.instance;
    RegisterClassOnce(instance, windowClass.name, Proc, windowClass.icon, windowClass.smallIcon);
    for (const design::Control& control : design.controls) {
        Part part{&control, Wide(control.text), StartSprite(control), {}};
        if (control.kind == design::Kind::Picture) {
            part.picture = LoadPicture(instance, control.picture);
        }
        parts_.push_back(part);
    }
    // Runs only once `parts_` is complete: a later `push_back` could move the elements and leave
    // these pointers dangling.
    for (Part& part : parts_) {
        for (const Label label : {Label::Label1, Label::Label3}) {
            if (part.control->name == design::NameOf(label)) {
                labels_[static_cast<std::size_t>(label)] = &part;
            }
        }
        for (const Image image : {Image::Image1, Image::Image2, Image::Image3, Image::Image4}) {
            if (part.control->name == design::NameOf(image)) {
                images_[static_cast<std::size_t>(image)] = &part;
            }
        }
    }
    // `window_` stays null until this returns, so Proc leaves the messages sent during creation to
    // Windows and the owner gets none of them.
    window_ = MakeFixedWindow(instance, windowClass.name, design, this);
    dpi_ = GetDpiForWindow(window_);
    // Created bottom first, so that the tab order runs as the stacking does.
    for (Part& part : std::views::reverse(parts_)) {
        if (part.control->kind == design::Kind::Button) {
            // A plain push button: it takes the focus, but is neither the default nor the
            // cancel button.
            part.child = CreateWindowExW(
                0, L"BUTTON", part.text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                0, 0, 0, 0, window_,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(part.control->tabIndex + 1)), instance,
                nullptr);
        }
    }
    // Fonts come before places, since PlaceChildren also hands each button its font.
    MakeFonts();
    PlaceChildren();
}

// DestroyWindow sends WM_DESTROY before it returns, so Proc clears `window_` on the way, and the
// buttons go with their parent. The fonts are deleted after that, when no button uses them any
// more. If the window has already gone, only the fonts are left to free.
DesignedWindow::~DesignedWindow() {
    if (window_) {
        DestroyWindow(window_);
    }
    FreeFonts();
}

LRESULT CALLBACK DesignedWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // `lpCreateParams` is the `this` given to MakeFixedWindow. Kept in the window's user data, it
    // leads every later message back to its object; messages that come before this one find null
    // there and take the default path.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<DesignedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->window_) { // still being made, or gone
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_PRINTCLIENT: // a picture of the window asked for (PrintWindow)
        self->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_DPICHANGED:
        // The high word of `wParam` is the new DPI and `lParam` points to the suggested window
        // rectangle.
        self->MoveToDpi(HIWORD(wParam), lParam);
        return 0;
    case WM_DESTROY:
        // With the handle cleared, whatever still follows, such as WM_NCDESTROY, goes to
        // DefWindowProcW and no longer reaches the owner.
        self->window_ = nullptr;
        return 0;
    default:
        // The owner's result is final: DefWindowProcW is not called after it, so the owner has to
        // do that for messages it does not handle.
        return self->owner_.OnMessage(message, wParam, lParam);
    }
}

const DesignedWindow::Part* DesignedWindow::Find(std::string_view name) const {
    for (const Part& part : parts_) {
        if (part.control->name == name) {
            return &part;
        }
    }
    return nullptr;
}

HWND DesignedWindow::Child(std::string_view name) const {
    const Part* part = Find(name);
    return part ? part->child : nullptr;
}

// The handle stays valid only until the next change of DPI, when FreeFonts deletes it, so it has
// to be asked for again after that.
HFONT DesignedWindow::FontOf(std::string_view name) const {
    const Part* part = Find(name);
    return part ? part->font : nullptr;
}

// Overwrites `font` without deleting the old one, so FreeFonts must run first, except on the first
// call. A control without a face of its own gets a font chosen for the text it has now; SetText
// does not choose again.
void DesignedWindow::MakeFonts() {
    for (Part& part : parts_) {
        const design::Kind kind = part.control->kind;
        if (kind == design::Kind::Label || kind == design::Kind::Button) {
            part.font = part.control->face ? JapaneseFont(*part.control->face, dpi_)
                                           : DefaultFont(dpi_, part.text);
        }
    }
}

void DesignedWindow::FreeFonts() {
    for (Part& part : parts_) {
        if (part.font) {
            DeleteObject(part.font);
            // Cleared so that a second FreeFonts, as in the destructor, does not delete the same
            // handle twice.
            part.font = nullptr;
        }
    }
}

void DesignedWindow::PlaceChildren() {
    for (const Part& part : parts_) {
        if (!part.child) {
            continue;
        }
        const RECT place = PixelBox(part.control->box, dpi_);
        SetWindowPos(part.child, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // The button only borrows the font: the part still owns it, and after each MakeFonts the
        // new handle has to be sent again.
        SendMessageW(part.child, WM_SETFONT, reinterpret_cast<WPARAM>(part.font), TRUE);
    }
}

// Width and height are converted on their own, not as the difference of two rounded edges, so a
// car keeps its pixel size wherever it stands.
RECT DesignedWindow::SpriteBox(const race::Sprite& sprite) const {
    const PixelRect box{ToPixels(sprite.Left, dpi_), ToPixels(sprite.Top, dpi_),
                        ToPixels(sprite.Width, dpi_), ToPixels(sprite.Height, dpi_)};
    return ToRect(box);
}

// Needs a label that the design has, as its entry is used without a test for null. The text
// appears with the next paint, not at once.
void DesignedWindow::SetText(Label label, std::wstring text) {
    Part* part = labels_[static_cast<std::size_t>(label)];
    part->text = std::move(text);
    const RECT box = PixelBox(part->control->box, dpi_);
    InvalidateRect(window_, &box, FALSE);
}

void DesignedWindow::SetSprite(Image image, const race::Sprite& record) {
    Part* part = images_[static_cast<std::size_t>(image)];
    // An unchanged record asks for no repaint, so a car that stands still costs nothing on a tick.
    if (part->sprite == record) {
        return;
    }
    // Both boxes are needed: the old one so that what lay under the car is drawn again, the new
    // one so that the car appears there. The old box has to be worked out before the record is
    // replaced.
    const RECT before = SpriteBox(part->sprite);
    const RECT after = SpriteBox(record);
    InvalidateRect(window_, &before, FALSE);
    InvalidateRect(window_, &after, FALSE);
    part->sprite = record;
}

// `dpi_` is set first because MakeFonts and PlaceChildren both read it.
void DesignedWindow::MoveToDpi(UINT dpi, LPARAM suggestedRect) {
    dpi_ = dpi;
    FreeFonts();
    MakeFonts();
    MoveToNewDpi(window_, suggestedRect, design_.client, dpi_);
    PlaceChildren();
    InvalidateRect(window_, nullptr, FALSE);
}

void DesignedWindow::Paint(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    // The whole client area is filled on every call, which is why the invalidations in this class
    // pass FALSE and ask for no erasing.
    Fill(dc, client, ColourOf(design_.background, design::Role::ControlFace));

    const auto shape = [&](const design::Control& control) {
        const RECT box = PixelBox(control.box, dpi_);
        Fill(dc, box, ColourOf(control.back, design::Role::ControlFace));
        // A one-pixel outline, whole pixels at any scale.
        const int line = std::max(1, static_cast<int>(dpi_ / StandardDpi));
        const RECT edges[] = {{box.left, box.top, box.right, box.top + line},
                              {box.left, box.bottom - line, box.right, box.bottom},
                              {box.left, box.top, box.left + line, box.bottom},
                              {box.right - line, box.top, box.right, box.bottom}};
        const COLORREF outline = ColourOf(control.fore, design::Role::WindowText);
        for (const RECT& edge : edges) {
            Fill(dc, edge, outline);
        }
    };
    const auto picture = [&](const Part& part) {
        if (!part.sprite.Visible) {
            return;
        }
        const RECT box = SpriteBox(part.sprite);
        const BITMAPINFOHEADER& header = part.picture.info->bmiHeader;
        SetStretchBltMode(dc, COLORONCOLOR); // each bitmap pixel a block of whole pixels
        // A bitmap stored top row first has a negative `biHeight`, hence the absolute value for
        // the source height.
        StretchDIBits(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0,
                      header.biWidth, std::abs(header.biHeight), part.picture.bits,
                      part.picture.info, DIB_RGB_COLORS, SRCCOPY);
    };
    const auto label = [&](const Part& part) {
        const design::Control& control = *part.control;
        RECT box = PixelBox(control.box, dpi_);
        // The top left corner stays fixed while the right and bottom edges follow the text,
        // measured with the font it is drawn in.
        if (control.fitsText) {
            const SIZE size = FitText(dc, part.text, part.font);
            box.right = box.left + size.cx;
            box.bottom = box.top + size.cy;
        }
        DrawLabel(dc, box, part.text, part.font,
                  {ColourOf(control.fore, design::Role::ControlText),
                   ColourOf(control.back, design::Role::ControlFace), control.border,
                   control.align},
                  dpi_);
    };

    // Bottom first, so each lies over the ones drawn before it.
    for (const Part& part : std::views::reverse(parts_)) {
        switch (part.control->kind) {
        case design::Kind::Shape:
            shape(*part.control);
            break;
        case design::Kind::Picture:
            picture(part);
            break;
        case design::Kind::Label:
            label(part);
            break;
        case design::Kind::Button: // a child window, which draws itself
        case design::Kind::Timer:  // never drawn
            break;
        }
    }
}

} // namespace ui::win32
