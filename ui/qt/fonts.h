// The faces that the game's labels name, and where to find a stand-in for the Japanese one.
#pragma once

#include "ui/design.h"

#include <QFont>

namespace ui {

// Maps "ＭＳ Ｐゴシック" to the closest installed proportional Japanese gothic faces.
void RegisterFontSubstitutes();

// Qt has no character sets: the stand-ins for the Japanese face are Japanese faces.
QFont FontOf(const design::Face& face);

} // namespace ui
