// The command layer on Windows: the four command strings go to winmm on a thread of their own.
#include "music/systemcommands_windows.h"

#include "music/aliasrules.h"
#include "music/commandtext.h"
#include "music/systemcommands.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
// clang-format off
#include <windows.h> // before mmsystem.h, which needs its types
#include <mmsystem.h>
// clang-format on

namespace music {

namespace {

using SendStringA = MCIERROR(WINAPI*)(LPCSTR command, LPSTR result, UINT length, HWND callback);

SendStringA LookUpSendString() {
    const HMODULE winmm = LoadLibraryW(L"winmm.dll"); // kept loaded for the rest of the run
    if (winmm == nullptr) {
        return nullptr;
    }
    // Through the generic function type, which GCC lets any function pointer become.
    const auto generic = reinterpret_cast<void (*)()>(GetProcAddress(winmm, "mciSendStringA"));
    return reinterpret_cast<SendStringA>(generic);
}

std::string_view TextOf(Command command) {
    switch (command) {
    case Command::Open:
        return kOpenCommand;
    case Command::Play:
        return kPlayCommand;
    case Command::Stop:
        return kStopCommand;
    case Command::Close:
        break;
    }
    return kCloseCommand;
}

// How long the end of the program waits for the last commands: an open of a large file may
// still be under way.
constexpr std::chrono::seconds LastCommandsWait{2};

} // namespace

MciSend WinmmSend() {
    return [](const char* command) -> unsigned {
        static const SendStringA send = LookUpSendString();
        if (send == nullptr) {
            return MCIERR_DEVICE_NOT_INSTALLED;
        }
        return send(command, nullptr, 0, nullptr);
    };
}

// Kept by the layer and its thread alike: a thread left behind at the end keeps what it uses.
struct MciCommandLayer::Shared {
    explicit Shared(MciSend sender) : send(std::move(sender)) {}

    void Loop() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return quit || !waiting.empty(); });
            if (waiting.empty()) {
                break;
            }
            const Work work = waiting.front();
            waiting.pop_front();
            busy = true;
            lock.unlock();
            const std::string text(TextOf(work.command));
            const unsigned result = send(text.c_str());
            lock.lock();
            busy = false;
            if (work.command == Command::Open && result != 0) {
                rules.OpenFailed(work.open);
            }
            changed.notify_all();
        }
        finished = true;
        changed.notify_all();
    }

    const MciSend send;
    std::mutex mutex;
    std::condition_variable changed;
    AliasRules rules;
    std::deque<Work> waiting;
    bool busy = false;
    bool quit = false;
    bool finished = false;
};

MciCommandLayer::MciCommandLayer(MciSend send)
    : shared_(std::make_shared<Shared>(std::move(send))) {
    std::thread([shared = shared_] { shared->Loop(); }).detach();
}

MciCommandLayer::~MciCommandLayer() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->changed.notify_all();
    // A thread still inside winmm by then ends with the process.
    shared_->changed.wait_for(lock, LastCommandsWait, [this] { return shared_->finished; });
}

int MciCommandLayer::Send(std::string_view command) noexcept {
    const std::optional<Command> parsed = ParseCommand(command);
    if (!parsed) {
        return kUnrecognisedCommand;
    }
    try {
        std::lock_guard lock(shared_->mutex);
        const AliasRules::Answer answer = shared_->rules.Take(*parsed);
        if (answer.work) {
            shared_->waiting.push_back(*answer.work);
            shared_->changed.notify_all();
        }
        return answer.result;
    } catch (...) { // no memory for the queue: nothing changed but the rules' answer
        return kBusy;
    }
}

void MciCommandLayer::WaitUntilSent() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->waiting.empty() && !shared_->busy; });
}

std::unique_ptr<CommandLayer> MakeSystemCommandLayer() {
    return std::make_unique<MciCommandLayer>();
}

} // namespace music
