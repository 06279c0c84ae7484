// The race window in Qt: the road, the cars and the read-outs, drawn as the flow says.
#include "ui/qt/form1widget.h"

#include "ui/keytyping.h"
#include "ui/program.h"
#include "ui/qt/controls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {

Form1Widget::Form1Widget(Program& program, const QIcon& icon)
    : QWidget(nullptr, FixedWindowFlags), program_(program) {
    DressWindow(this, design::Form1, icon);
    setFocusPolicy(Qt::StrongFocus);
    // Characters, not compositions: a Japanese input method left on must not swallow "4" and "6".
    setAttribute(Qt::WA_InputMethodEnabled, false);
    MakeControls(this, design::Form1);
    Image1 = Control<SpriteView>(this, "Image1");
    Image2 = Control<SpriteView>(this, "Image2");
    Image3 = Control<SpriteView>(this, "Image3");
    Image4 = Control<SpriteView>(this, "Image4");
    Label1 = Control<QLabel>(this, "Label1");
    Label2 = Control<QLabel>(this, "Label2");
    Label3 = Control<QLabel>(this, "Label3");
    Label4 = Control<QLabel>(this, "Label4");
    Shape1 = Control<Shape>(this, "Shape1");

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
    const Qt::KeyboardModifiers held = event->modifiers();
    const std::vector<std::int16_t> typed =
        TypedCharacters(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())),
                        {.ctrl = (held & Qt::ControlModifier) != 0,
                         .alt = (held & Qt::AltModifier) != 0,
                         .meta = (held & Qt::MetaModifier) != 0});
    if (typed.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (const std::int16_t character : typed) {
        program_.Form1_Form_KeyPress(character);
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
