// The Japanese face that the game's labels name, and its stand-ins on this desktop.
#include "fonts.h"

#include "japanesefaces.h"

#include <QStringList>

namespace ui {

QString MsPGothicFamily() {
    return QStringLiteral("ＭＳ Ｐゴシック");
}

void RegisterFontSubstitutes() {
    // Closest in metrics and style first; the package depends on one of them.
    QStringList faces;
    for (const char* face : kJapaneseFaces) {
        faces << QString::fromUtf8(face);
    }
    QFont::insertSubstitutions(MsPGothicFamily(), faces);
}

QFont MsPGothic(double points, int weight) {
    QFont font(MsPGothicFamily());
    font.setPointSizeF(points);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // A stand-in face without a bold style is emboldened by fontconfig, as the original was.
    return font;
}

} // namespace ui
