// A filled rectangle with a one-pixel outline: the road.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class Shape : public QWidget {
    Q_OBJECT
public:
    Shape(QColor fill, QWidget* parent);

    QColor FillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

} // namespace ui
