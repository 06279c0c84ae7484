// A car on the road: an opaque picture drawn at its own size, pixels never smoothed.
#include "ui/qt/spriteview.h"

#include "ui/twips.h"

#include <QPainter>

namespace ui {

SpriteView::SpriteView(const QImage& picture, QWidget* parent)
    : QWidget(parent), picture_(picture) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(picture_.size());
}

void SpriteView::Draw(const race::Sprite& sprite) {
    const QPoint place(ToPixels(sprite.Left), ToPixels(sprite.Top));
    if (pos() != place) {
        move(place);
    }
    setVisible(sprite.Visible);
}

void SpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // At a scale factor above 1 each picture pixel becomes a block of screen pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), picture_);
}

} // namespace ui
