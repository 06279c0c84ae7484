// The game's pictures, read from its resources.
#pragma once

#include <QImage>
#include <QString>

namespace ui {

// Reads a picture in the format given (e.g. "BMP", "PNG"), both built into Qt. Nothing guesses
// the format from the contents: guessing loads every image plugin installed, and the libraries
// they bring, before the race window's first frame.
QImage ReadPicture(const QString& path, const char* format);

} // namespace ui
