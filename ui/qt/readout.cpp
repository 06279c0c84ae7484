// Labels of fixed size as the game's two windows place them, and the yellow-on-black read-out look.
#include "readout.h"

namespace ui {

QLabel* FixedLabel(const QString& text, QRect place, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setFixedSize(place.size());
    label->setFont(font);
    return label;
}

void MakeReadout(QLabel* label) {
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The edge takes the desktop's shadow and light colours, not the text colour.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    label->setPalette(palette);
}

} // namespace ui
