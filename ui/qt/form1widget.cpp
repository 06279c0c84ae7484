// The race window in Qt: the road, the cars and the read-outs, drawn as the flow says.
#include "form1widget.h"

#include "desktop.h"
#include "fonts.h"
#include "picture.h"
#include "program.h"
#include "readout.h"
#include "twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>
#include <cstdint>

namespace ui {

namespace {

const QColor Cyan(128, 255, 255);
const QColor RoadGrey(192, 192, 192);

QLabel* Heading(const QString& text, QPoint place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A plain label: the toolkit's own colours and font on an opaque control-face background.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->move(place);
    // Sized to its text once the window is on its way to the screen: measuring the text loads
    // the toolkit's faces, and that is better done while the server and window manager map the
    // window than before asking them to. (Shown without a size, it would be measured then.)
    label->resize(0, 0);
    QTimer::singleShot(0, label, [label] { label->adjustSize(); });
    return label;
}

QImage Picture(const char* name) {
    return ReadPicture(QStringLiteral(":/assets/%1").arg(QLatin1String(name)), "BMP")
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

Form1Widget::Form1Widget(Program& program, const QIcon& icon)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName(QStringLiteral("Form1"));
    desktop::KeepAsDescribed(this);
    setWindowTitle(QStringLiteral("VORKレース"));
    setWindowIcon(icon);
    setFixedSize(ToPixels(3630), ToPixels(3255));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Cyan);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    // Characters, not compositions: a Japanese input method left on must not swallow "4" and "6".
    setAttribute(Qt::WA_InputMethodEnabled, false);

    // Created bottom first, so each control lies over the ones made before it.
    Shape1 = new Shape(RoadGrey, this);
    Shape1->setGeometry(TwipsRect(120, 0, 2415, 3735));
    Label1 = FixedLabel(QStringLiteral("0"), TwipsRect(2760, 960, 735, 375), MsPGothic(14.25, 700),
                        this);
    MakeReadout(Label1);
    Image2 = new SpriteView(Picture("image2.bmp"), this);
    Image1 = new SpriteView(Picture("image1.bmp"), this);
    Label3 = FixedLabel(QStringLiteral("0"), TwipsRect(2760, 1920, 735, 375), MsPGothic(14.25, 700),
                        this);
    MakeReadout(Label3);
    Image3 = new SpriteView(Picture("image3.bmp"), this);
    Label2 = Heading(QStringLiteral("SCORE"), {ToPixels(2760), ToPixels(720)}, this);
    Label4 = Heading(QStringLiteral("DAMAGE"), {ToPixels(2760), ToPixels(1680)}, this);
    Image4 = new SpriteView(Picture("image4.bmp"), this);

    const char* names[] = {"Shape1", "Label1", "Image2", "Image1", "Label3",
                           "Image3", "Label2", "Label4", "Image4"};
    QWidget* controls[] = {Shape1, Label1, Image2, Image1, Label3, Image3, Label2, Label4, Image4};
    for (int i = 0; i < 9; ++i) {
        controls[i]->setObjectName(QLatin1String(names[i]));
    }

    frameWatch_.setInterval(10);
    connect(&frameWatch_, &QTimer::timeout, this, &Form1Widget::WatchTheFrame);
    connect(&Timer1, &PacedTimer::Timeout, this, [this] { program_.Form1_Timer1_Timer(); });
}

void Form1Widget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        // Watched from the first frame on, not from the show: each look at the frame asks the
        // server, and before the first frame that would hold it back.
        frameWatched_.start();
        frameWatch_.start();
        program_.Form1_FirstFrame();
    }
}

void Form1Widget::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Alt and the logo key make shortcuts, not typed characters, even where X11 gives them text.
    if (text.isEmpty() || event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (const QChar character : text) {
        if (character == QChar(0x7f)) {
            continue; // X11 gives Delete a character; it types none where the game began
        }
        program_.Form1_Form_KeyPress(static_cast<std::int16_t>(character.unicode()));
    }
}

void Form1Widget::closeEvent(QCloseEvent* event) {
    program_.Form1_Close();
    event->accept();
}

std::optional<QSize> Form1Widget::OuterSize() const {
    const QWindow* window = windowHandle();
    if (!window) {
        return std::nullopt;
    }
    // While a window manager builds its frame, the frame can be smaller than the window inside
    // it; such margins come out negative and tell nothing yet.
    const QMargins margins = window->frameMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) {
        return std::nullopt;
    }
    return window->geometry().size().grownBy(margins);
}

void Form1Widget::MoveFrame(QPoint corner) {
    centredFor_ = OuterSize();
    if (QWindow* window = windowHandle()) {
        window->setFramePosition(corner);
    } else {
        move(corner); // not on screen yet: a window's position is its frame's
    }
}

void Form1Widget::WatchTheFrame() {
    // On X11 the frame is known only once the window manager has decorated the window, and no
    // event says so; a manager may also report it in steps. So look every few milliseconds and
    // tell the flow of every new outer size, until the frame has kept its size for a while (or
    // never came).
    const std::optional<QSize> outer = OuterSize();
    if (outer && outer != centredFor_) {
        program_.Form1_OuterSizeChanged();
        frameChanged_ = true;
        frameSteady_.start();
    }
    if (frameChanged_ ? frameSteady_.hasExpired(FrameSteadyMs)
                      : frameWatched_.hasExpired(FrameWaitMs)) {
        frameWatch_.stop();
    }
}

} // namespace ui
