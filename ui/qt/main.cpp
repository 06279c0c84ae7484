// VORKレース on Qt.
#include "ui/qt/game.h"

int main(int argc, char** argv) {
    return ui::RunGame(argc, argv);
}
