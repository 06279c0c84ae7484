// The design's windows and controls made as Qt widgets: one maker per kind of control.
#include "ui/qt/controls.h"

#include "ui/qt/desktop.h"
#include "ui/qt/fonts.h"
#include "ui/qt/picture.h"
#include "ui/qt/shape.h"
#include "ui/qt/spriteview.h"
#include "ui/twips.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <ranges>

namespace ui {

namespace {

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QRect Place(const TwipsRect& box) {
    const PixelRect pixels = ToPixels(box);
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

QColor ToQColor(const design::Rgb& rgb) {
    return {rgb.red, rgb.green, rgb.blue};
}

// The palette role that holds the desktop's colour of a design role.
QPalette::ColorRole PaletteRole(design::Role role) {
    switch (role) {
    case design::Role::ControlFace:
        return QPalette::Button;
    case design::Role::ControlText:
        return QPalette::ButtonText;
    default:
        return QPalette::WindowText;
    }
}

// A colour of the design on a widget's background (QPalette::Window) or text (WindowText).
void Paint(QWidget* widget, QPalette::ColorRole where, const design::Colour& colour) {
    switch (colour.role) {
    case design::Role::Default:
        return;
    case design::Role::Own: {
        QPalette palette = widget->palette();
        palette.setColor(where, ToQColor(colour.own));
        widget->setPalette(palette);
        break;
    }
    default:
        if (where == QPalette::Window) {
            widget->setBackgroundRole(PaletteRole(colour.role));
        } else {
            widget->setForegroundRole(PaletteRole(colour.role));
        }
    }
    if (where == QPalette::Window) {
        widget->setAutoFillBackground(true); // opaque
    }
}

Qt::Alignment Alignment(design::Align align) {
    switch (align) {
    case design::Align::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case design::Align::Centre:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QWidget* MakeLabel(const design::Control& control, QWidget* window) {
    auto* label = new QLabel(Text(control.text), window);
    if (control.face) {
        label->setFont(FontOf(*control.face));
    }
    Paint(label, QPalette::Window, control.back);
    Paint(label, QPalette::WindowText, control.fore);
    if (control.align != design::Align::Left) {
        label->setAlignment(Alignment(control.align));
    }
    if (control.border) {
        // The edge takes the desktop's shadow and light colours, not the text colour.
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    if (control.fitsText) {
        label->move(Place(control.box).topLeft());
        // Sized to its text once the window is on its way to the screen: measuring the text
        // loads the toolkit's faces, and that is better done while the server and window
        // manager map the window than before asking them to. (Shown without a size, it would
        // be measured then.)
        label->resize(0, 0);
        QTimer::singleShot(0, label, [label] { label->adjustSize(); });
    } else {
        // The box never grows or shrinks with its text: a wide value is clipped.
        label->setGeometry(Place(control.box));
        label->setFixedSize(label->size());
    }
    return label;
}

QWidget* MakeButton(const design::Control& control, QWidget* window) {
    auto* button = new QPushButton(Text(control.text), window);
    button->setGeometry(Place(control.box));
    if (control.face) {
        button->setFont(FontOf(*control.face));
    }
    // Not the window's default button: Enter presses it only while it has the focus.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

QWidget* MakePicture(const design::Control& control, QWidget* window) {
    auto* view = new SpriteView(Picture(control.picture), window);
    view->move(Place(control.box).topLeft());
    view->setVisible(control.visible);
    return view;
}

QWidget* MakeShape(const design::Control& control, QWidget* window) {
    auto* shape = new Shape(ToQColor(control.back.own), PaletteRole(control.fore.role), window);
    shape->setGeometry(Place(control.box));
    return shape;
}

QWidget* Make(const design::Control& control, QWidget* window) {
    switch (control.kind) {
    case design::Kind::Label:
        return MakeLabel(control, window);
    case design::Kind::Button:
        return MakeButton(control, window);
    case design::Kind::Picture:
        return MakePicture(control, window);
    case design::Kind::Shape:
        return MakeShape(control, window);
    case design::Kind::Timer:
        break; // the race's clock is the window's own (PacedTimer), never drawn
    }
    return nullptr;
}

} // namespace

QImage Picture(std::string_view name) {
    if (name == design::Form1.icon) {
        // The icon's PNG: Qt reads it without loading an image plugin, as .ico would need.
        return ReadPicture(QStringLiteral(":/assets/%1.png").arg(Text(name)), "PNG");
    }
    return ReadPicture(QStringLiteral(":/assets/%1.bmp").arg(Text(name)), "BMP")
        .convertToFormat(QImage::Format_RGB32);
}

void DressWindow(QWidget* window, const design::WindowDesign& design, const QIcon& icon) {
    window->setObjectName(Text(design.name));
    desktop::KeepAsDescribed(window);
    window->setWindowTitle(Text(design.caption));
    window->setWindowIcon(icon);
    window->setFixedSize(ToPixels(design.client.Width), ToPixels(design.client.Height));
    Paint(window, QPalette::Window, design.background);
}

void MakeControls(QWidget* window, const design::WindowDesign& design) {
    QWidget* focus = nullptr;
    int focusIndex = 0;
    for (const design::Control& control : std::views::reverse(design.controls)) {
        QWidget* widget = Make(control, window);
        if (!widget) {
            continue;
        }
        widget->setObjectName(Text(control.name));
        // Of the controls that take the focus (labels and pictures take none), the first in
        // the tab order has it when the window opens.
        if (control.kind == design::Kind::Button && (!focus || control.tabIndex < focusIndex)) {
            focus = widget;
            focusIndex = control.tabIndex;
        }
    }
    if (focus) {
        focus->setFocus();
    }
}

} // namespace ui
