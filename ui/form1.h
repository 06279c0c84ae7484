// The race window: the road, the cars and the read-outs, its timer and its typed characters.
#pragma once

#include "pacedtimer.h"
#include "racehost.h"
#include "racestate.h"
#include "random.h"
#include "shape.h"
#include "spriteview.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace ui {

class Program;

// Everything of the race that is not a rule: the handlers only pass events on to the rules and
// show what the rules left in the sprite records and read-outs.
class Form1 : public QWidget, private race::RaceHost {
    Q_OBJECT
public:
    explicit Form1(Program& program);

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

    const race::Sprites& Sprites() const { return sprites_; }
    race::Sprites& Sprites() { return sprites_; }

    void Form_Load();
    void Form_KeyPress(std::int16_t& KeyAscii);
    void Timer1_Timer();
    void Form_Unload(std::int16_t& Cancel);

    // Runs the unload handler, then takes the window down with its timer and sprites.
    void Unload();
    bool IsLoaded() const { return loaded_; }

signals:
    void FirstFramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetReadout(race::Readout label, std::string_view text) override;
    void Reseed() override;
    float Draw() override;
    void MusicOpen() override;
    void MusicPlay() override;
    void MusicStop() override;
    void MusicClose() override;
    void UnloadRaceWindow() override;
    void ShowResultsWindow() override;

    std::optional<QSize> OuterSize() const;
    void Centre(QSize outer);
    void WatchTheFrame();
    void DrawSprites();

    Program& program_;
    race::Sprites sprites_;
    race::Random random_;
    bool loaded_ = true;
    QSize centredFor_; // the outer size the last centring used
    bool painted_ = false;
    bool frameSettled_ = false;
    bool frameChanged_ = false;
    static constexpr qint64 FrameWaitMs = 5000;  // with no frame by then, there is no manager
    static constexpr qint64 FrameSteadyMs = 500; // a frame that keeps its size this long is done
    QElapsedTimer frameWatched_;
    QElapsedTimer frameSteady_;
    QTimer frameWatch_;
};

} // namespace ui
