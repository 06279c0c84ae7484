// A car on the road: an opaque picture drawn at its own size, pixels never smoothed.
#pragma once

#include "race/racestate.h"

#include <QImage>
#include <QWidget>

namespace ui {

class SpriteView : public QWidget {
    Q_OBJECT
public:
    SpriteView(const QImage& picture, QWidget* parent);

    // Shows the record as it stands: place and visibility.
    void Draw(const race::Sprite& sprite);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace ui
