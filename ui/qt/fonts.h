// The Japanese face that the game's labels name, and where to find a stand-in for it.
#pragma once

#include <QFont>
#include <QString>

namespace ui {

// "ＭＳ Ｐゴシック", written out so the source stays readable in any editor.
QString MsPGothicFamily();

// Maps the family to the closest installed proportional Japanese gothic faces.
void RegisterFontSubstitutes();

QFont MsPGothic(double points, int weight);

} // namespace ui
