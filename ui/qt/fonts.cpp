// The Japanese face that the game's labels name, and its stand-ins on this desktop.
#include "fonts.h"

#include <QStringList>

namespace ui {

QString MsPGothicFamily() {
    return QStringLiteral("ＭＳ Ｐゴシック");
}

void RegisterFontSubstitutes() {
    // IPAPGothic is the closest in metrics and style; the others are common on Linux desktops.
    QFont::insertSubstitutions(
        MsPGothicFamily(), {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("TakaoPGothic")});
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
