// A filled rectangle with a one-pixel outline: the road.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class Shape : public QWidget {
    Q_OBJECT
public:
    // The outline takes a colour of the desktop's, by its palette role.
    Shape(QColor fill, QPalette::ColorRole outline, QWidget* parent);

    QColor FillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QPalette::ColorRole outline_;
};

} // namespace ui
