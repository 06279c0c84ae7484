// Reading the music file safely and rewriting it in a form FluidSynth's parser cannot trip on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace music {

// Far beyond any background piece; keeps a wrong file from costing memory or time.
inline constexpr std::size_t kMaxMidiFileBytes = 1 << 20;

// The whole of a regular file of at most `limit` bytes. Anything else (missing, a directory, a
// FIFO, a device, too long) gives nothing. Never blocks on the open and never reads past `limit`.
std::optional<std::vector<unsigned char>> ReadBoundedFile(const std::filesystem::path& path,
                                                          std::size_t limit);

// A Standard MIDI File of format 0 or 1 rewritten as format 0: one track, every status byte
// written out, only channel messages and tempo changes kept, ending at the latest end of track.
// Gives nothing for anything that is not a sound, playable file: a damaged or truncated chunk,
// format 2, SMPTE timing, an unknown status, or a piece too short to loop.
std::optional<std::vector<unsigned char>> CleanMidi(std::span<const unsigned char> bytes);

// Length in seconds of a file that CleanMidi gave.
double CleanMidiSeconds(std::span<const unsigned char> clean);

} // namespace music
