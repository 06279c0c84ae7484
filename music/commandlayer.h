// The command-string interface the music channel talks to.
#pragma once

#include <string_view>

namespace music {

// A command-string interface in the manner of the Windows multimedia command strings.
class CommandLayer {
public:
    virtual ~CommandLayer() = default;
    virtual int
    Send(std::string_view command) = 0; // 0 on success, non-zero error code; never throws
};

} // namespace music
