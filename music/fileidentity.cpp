// Which file a path names right now, and in which state.
#include "music/fileidentity.h"

#include <sys/stat.h>

namespace music {

std::optional<FileIdentity> Identify(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

} // namespace music
