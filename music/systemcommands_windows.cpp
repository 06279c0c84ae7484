// The command layer on Windows: the text goes straight to winmm's command-string interface.
#include "music/systemcommands.h"

#include <string>
// clang-format off
#include <windows.h> // before mmsystem.h, which needs its types
#include <mmsystem.h>
// clang-format on

namespace music {
namespace {

using SendStringA = MCIERROR(WINAPI*)(LPCSTR command, LPSTR result, UINT length, HWND callback);

// Looked up when the first command goes, not at start: a system without winmm still runs the
// game, silently. The library stays loaded for the rest of the run.
SendStringA LookUpSendString() {
    const HMODULE winmm = LoadLibraryW(L"winmm.dll");
    if (winmm == nullptr) {
        return nullptr;
    }
    // Through the generic function type, which GCC lets any function pointer become.
    const auto generic = reinterpret_cast<void (*)()>(GetProcAddress(winmm, "mciSendStringA"));
    return reinterpret_cast<SendStringA>(generic);
}

class MciCommandLayer final : public CommandLayer {
public:
    int Send(std::string_view command) override {
        static const SendStringA send = LookUpSendString();
        if (send == nullptr) {
            return MCIERR_DEVICE_NOT_INSTALLED;
        }
        const std::string text(command); // winmm wants it terminated
        // No result text, no notification window: the answer is only the error code.
        return static_cast<int>(send(text.c_str(), nullptr, 0, nullptr));
    }
};

} // namespace

std::unique_ptr<CommandLayer> MakeSystemCommandLayer() {
    return std::make_unique<MciCommandLayer>();
}

} // namespace music
