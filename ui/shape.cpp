// A filled rectangle with a one-pixel outline: the road.
#include "shape.h"

#include <QPainter>

namespace ui {

Shape::Shape(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    // The outline takes the window-text colour, as a default outline does.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace ui
