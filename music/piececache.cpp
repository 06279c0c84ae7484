// The music file, read and cleaned once for as long as it stays the same file.
#include "music/piececache.h"

#include "music/midifile.h"

namespace music {

PieceCache::PieceCache(FileReader read) : read_(std::move(read)) {
    if (!read_) {
        read_ = [](const std::filesystem::path& file) {
            return ReadBoundedFile(file, kMaxMidiFileBytes);
        };
    }
}

const Bytes* PieceCache::Get(const std::filesystem::path& file) {
    const auto before = Identify(file);
    if (!before) {
        identity_.reset(); // missing, a folder, a FIFO, a device: nothing to read or remember
        piece_.reset();
        return nullptr;
    }
    if (before != identity_) {
        identity_.reset();
        piece_.reset();
        const auto bytes = read_(file);
        if (bytes) {
            piece_ = CleanMidi(*bytes);
        }
        // A file that changed while it was read is read again next time.
        if (Identify(file) == before) {
            identity_ = before;
        }
    }
    return piece_ ? &*piece_ : nullptr;
}

} // namespace music
