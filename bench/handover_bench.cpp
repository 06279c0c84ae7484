// The real game, started as the program starts it, whose race ends at a chosen moment: for
// timing the hand-over from the race window to the results window from outside (bench/xwatch).
#include "ui/program.h"
#include "ui/qt/game.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

// Usage: handover-bench <milliseconds>. That long after the start the damage is set to 100 and
// the first rival put on the player's car, so that the next tick ends the race.
int main(int argc, char** argv) {
    const int after = argc > 1 ? std::atoi(argv[1]) : 1500;
    return ui::RunGame(argc, argv, [after](ui::Program& program) {
        QTimer::singleShot(after, Qt::PreciseTimer, qApp, [&program] {
            program.State().Damage = 100;
            race::Sprite& rival = program.Sprites().Image2;
            rival.Left = program.Sprites().Image1.Left;
            rival.Top = 2300;
        });
    });
}
