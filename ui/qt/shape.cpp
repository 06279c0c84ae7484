// A filled rectangle with a one-pixel outline: the road.
#include "ui/qt/shape.h"

#include <QPainter>

namespace ui {

Shape::Shape(QColor fill, QPalette::ColorRole outline, QWidget* parent)
    : QWidget(parent), fill_(fill), outline_(outline) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    // The four edges are filled rather than stroked, so that at any scale factor the outline
    // covers whole logical pixels.
    const QColor outline = palette().color(outline_);
    const int w = width(), h = height();
    painter.fillRect(0, 0, w, 1, outline);
    painter.fillRect(0, h - 1, w, 1, outline);
    painter.fillRect(0, 0, 1, h, outline);
    painter.fillRect(w - 1, 0, 1, h, outline);
}

} // namespace ui
