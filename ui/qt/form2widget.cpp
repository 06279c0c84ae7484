// The results window in Qt: the score, its rating and the quit button, drawn as the flow says.
#include "ui/qt/form2widget.h"

#include "ui/form2.h"
#include "ui/program.h"
#include "ui/qt/controls.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string_view>

namespace ui {

Form2Widget::Form2Widget(Program& program, const QIcon& icon)
    : QWidget(nullptr, FixedWindowFlags), program_(program) {
    DressWindow(this, design::Form2, icon);
    MakeControls(this, design::Form2);
    Label1 = Control<QLabel>(this, "Label1");
    Label2 = Control<QLabel>(this, "Label2");
    Label3 = Control<QLabel>(this, "Label3");
    Command2 = Control<QPushButton>(this, "Command2");

    connect(Command2, &QPushButton::clicked, this, [this] { program_.Form2_Command2_Click(); });
}

void Form2Widget::Prepare() {
    ensurePolished();
    for (QWidget* control : findChildren<QWidget*>()) {
        control->ensurePolished();
    }
    create();
    // Drawn once out of sight, with every text it may show: the faces, the glyphs and the
    // button's look are then loaded, and the first frame on the screen only draws.
    QImage scratch(size(), QImage::Format_RGB32);
    render(&scratch);
    QPainter painter(&scratch);
    painter.setFont(Label1->font());
    painter.drawText(scratch.rect(), QStringLiteral("-0123456789"));
    painter.setFont(Label3->font());
    std::string_view drawn;
    for (int score = INT16_MIN; score <= INT16_MAX; ++score) { // every message a score can get
        const std::string_view rating = RatingMessage(static_cast<std::int16_t>(score));
        if (rating != drawn) {
            drawn = rating;
            painter.drawText(
                scratch.rect(),
                QString::fromUtf8(rating.data(), static_cast<qsizetype>(rating.size())));
        }
    }
}

void Form2Widget::closeEvent(QCloseEvent* event) {
    program_.Form2_Close();
    event->accept();
}

} // namespace ui
