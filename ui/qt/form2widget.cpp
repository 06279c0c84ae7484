// The results window in Qt: the score, its rating and the quit button, drawn as the flow says.
#include "form2widget.h"

#include "desktop.h"
#include "fonts.h"
#include "form2.h"
#include "program.h"
#include "readout.h"
#include "twips.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <string_view>

namespace ui {

Form2Widget::Form2Widget(Program& program, const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName(QStringLiteral("Form2"));
    desktop::KeepAsDescribed(this);
    setWindowTitle(QStringLiteral("VORKレース"));
    setWindowIcon(icon);
    setFixedSize(ToPixels(1920), ToPixels(3195));

    Label2 = FixedLabel(QStringLiteral("SCORE"), TwipsRect(480, 240, 855, 255), MsPGothic(12, 700),
                        this);
    Label1 = FixedLabel(QString(), TwipsRect(360, 720, 1215, 495), MsPGothic(20.25, 400), this);
    MakeReadout(Label1);
    Label3 = FixedLabel(
        QString::fromUtf8(InitialRating.data(), static_cast<qsizetype>(InitialRating.size())),
        TwipsRect(360, 1440, 1215, 375), MsPGothic(9.75, 400), this);
    MakeReadout(Label3);
    Command2 = new QPushButton(QStringLiteral("終了"), this);
    Command2->setGeometry(TwipsRect(360, 2280, 1215, 375));
    // Not the window's default button: Enter presses it only because it has the focus.
    Command2->setAutoDefault(true);
    Command2->setDefault(false);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setFocus();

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
