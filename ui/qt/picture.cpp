// The game's pictures, read from its resources.
#include "ui/qt/picture.h"

#include <QImageReader>

namespace ui {

QImage ReadPicture(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace ui
