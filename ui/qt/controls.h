// The design's windows and controls made as Qt widgets: one maker per kind of control.
#pragma once

#include "ui/design.h"

#include <QIcon>
#include <QWidget>

namespace ui {

// A fixed single border: the window menu and a close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags FixedWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint;

// The window itself as its design says: name, caption, icon, fixed client size, background.
void DressWindow(QWidget* window, const design::WindowDesign& design, const QIcon& icon);

// Every drawn control of the design, made bottom first so that each lies over the ones made
// before it, and named as the design names it. The control that takes the focus first has it.
void MakeControls(QWidget* window, const design::WindowDesign& design);

// One of the game's pictures by its asset name ("image1", "vork-race").
QImage Picture(std::string_view name);

// A control made from the design, by its name.
template <typename T> T* Control(const QWidget* window, std::string_view name) {
    T* control =
        window->findChild<T*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                              Qt::FindDirectChildrenOnly);
    Q_ASSERT(control);
    return control;
}

} // namespace ui
