// The music file, read and cleaned once for as long as it stays the same file.
#pragma once

#include "music/fileidentity.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace music {

using Bytes = std::vector<unsigned char>;
// Reads a whole file, or gives nothing; ReadBoundedFile with the music's limit by default.
using FileReader = std::function<std::optional<Bytes>(const std::filesystem::path&)>;

// Every tick opens the piece again while the device fails, 64 times a second: a file whose
// device, inode, size and modification time are unchanged is neither read nor parsed again,
// and that holds for a file that would not clean as for one that did.
class PieceCache {
public:
    explicit PieceCache(FileReader read = nullptr);

    // The cleaned piece (see CleanMidi), or null when the path holds no playable piece.
    const Bytes* Get(const std::filesystem::path& file);

private:
    FileReader read_;
    std::optional<FileIdentity> identity_; // of the file last read, if it was a regular one
    std::optional<Bytes> piece_;
};

} // namespace music
