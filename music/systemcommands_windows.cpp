// The command layer on Windows: the text goes straight to winmm's command-string interface.
#include "systemcommands.h"

#include <string>
// clang-format off
#include <windows.h> // before mmsystem.h, which needs its types
#include <mmsystem.h>
// clang-format on

namespace music {
namespace {

class MciCommandLayer final : public CommandLayer {
public:
    int Send(std::string_view command) override {
        const std::string text(command); // winmm wants it terminated
        return static_cast<int>(mciSendStringA(text.c_str(), nullptr, 0, nullptr));
    }
};

} // namespace

std::unique_ptr<CommandLayer> MakeSystemCommandLayer() {
    return std::make_unique<MciCommandLayer>();
}

} // namespace music
