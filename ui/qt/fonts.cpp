// The faces that the game's labels name, and where to find a stand-in for the Japanese one.
#include "ui/qt/fonts.h"

#include "japanesefaces.h"

#include <QStringList>

namespace ui {

namespace {

QString Family(std::string_view family) {
    return QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
}

} // namespace

void RegisterFontSubstitutes() {
    // Closest in metrics and style first; the package depends on one of them.
    QStringList faces;
    for (const char* face : kJapaneseFaces) {
        faces << QString::fromUtf8(face);
    }
    QFont::insertSubstitutions(Family(design::MsPGothic), faces);
}

QFont FontOf(const design::Face& face) {
    QFont font(Family(face.family));
    font.setPointSizeF(face.points);
    font.setWeight(static_cast<QFont::Weight>(face.weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // A stand-in face without a bold style is emboldened by fontconfig, as the original was.
    return font;
}

} // namespace ui
