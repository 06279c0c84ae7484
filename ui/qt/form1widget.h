// The race window in Qt: the road, the cars and the read-outs, drawn as the flow says.
#pragma once

#include "ui/qt/pacedtimer.h"
#include "ui/qt/shape.h"
#include "ui/qt/spriteview.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace ui {

class Program;

// Only toolkit work: the controls of the design, and Qt's events turned into the flow's entries
// (typed characters, ticks, the close box, the first frame, a new frame size).
class Form1Widget : public QWidget {
    Q_OBJECT
public:
    Form1Widget(Program& program, const QIcon& icon);

    // The controls, by their names in the game's design.
    PacedTimer Timer1;
    SpriteView* Image1;
    SpriteView* Image2;
    SpriteView* Image3;
    SpriteView* Image4;
    QLabel* Label1; // score
    QLabel* Label2; // "SCORE"
    QLabel* Label3; // damage
    QLabel* Label4; // "DAMAGE"
    Shape* Shape1;  // the road

    // The outer size, frame and title bar included, once the window manager has told it.
    std::optional<QSize> OuterSize() const;
    // Puts the frame's corner there, and remembers the outer size that place was worked out for.
    void MoveFrame(QPoint corner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void WatchTheFrame();

    Program& program_;
    std::optional<QSize> centredFor_; // the outer size the last centring used
    bool painted_ = false;
    bool frameChanged_ = false;
    static constexpr qint64 FrameWaitMs = 5000;  // with no frame by then, there is no manager
    static constexpr qint64 FrameSteadyMs = 500; // a frame that keeps its size this long is done
    QElapsedTimer frameWatched_;
    QElapsedTimer frameSteady_;
    QTimer frameWatch_;
};

} // namespace ui
