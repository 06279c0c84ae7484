// Which file a path names right now, and in which state: to tell an unchanged file without reading
// it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <tuple>

namespace music {

// Device, inode, size and modification time of a regular file.
using FileIdentity = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, long>;

// Nothing for a missing path or anything but a regular file (after links).
std::optional<FileIdentity> Identify(const std::filesystem::path& path);

} // namespace music
