// Labels of fixed size as the game's two windows place them, and the yellow-on-black read-out look.
#pragma once

#include "twips.h"

#include <QFont>
#include <QLabel>
#include <QRect>

namespace ui {

inline QRect TwipsRect(int left, int top, int width, int height) {
    return {ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height)};
}

// A label whose box never grows or shrinks with its text: a wide value is clipped.
QLabel* FixedLabel(const QString& text, QRect place, const QFont& font, QWidget* parent);

// Yellow text on black, aligned right, in a thin sunken edge.
void MakeReadout(QLabel* label);

} // namespace ui
