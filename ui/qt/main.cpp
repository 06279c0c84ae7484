// VORKレース on Qt.
#include "game.h"

int main(int argc, char** argv) {
    return ui::RunGame(argc, argv);
}
