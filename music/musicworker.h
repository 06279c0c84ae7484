// The thread that does the music's slow work (the file, the SoundFont, the audio device) in the
// order the commands came, so that the caller's thread never waits for it.
#pragma once

#include "music/aliasrules.h"
#include "music/fluidsession.h"
#include "music/piececache.h"
#include "music/soundfont.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace music {

struct FluidLibrary;

struct WorkerOptions {
    std::filesystem::path file;
    std::vector<std::filesystem::path> soundFonts;
    std::vector<std::string> audioDrivers; // empty: no device, the synth only renders on demand
    std::chrono::milliseconds deviceRetryDelay{};
    std::chrono::milliseconds releaseDelay{};
    const FluidLibrary* library = nullptr; // null: FluidSynth, loaded on the worker
    FileReader readFile;                   // null: the bounded read of the music file
};

// Shared by the layer and its thread: a thread left behind at the end keeps what it uses.
class MusicWorker : public std::enable_shared_from_this<MusicWorker> {
public:
    explicit MusicWorker(WorkerOptions options);

    void Start();
    // Asks the thread to end and waits for it a little while; a thread still caught in the
    // audio server's connection by then is left to finish (or to end with the process).
    void End();

    // Answers at once from the alias's rules; the work follows on the thread.
    int Send(std::string_view text) noexcept;

    // Runs `probe` on the thread once every command sent before has taken effect, and waits
    // for it. Throws when the thread is not running or the probe threw.
    void Run(std::function<void(FluidSession&)> probe);
    // How often the thread woke up, for any reason.
    std::uint64_t Wakeups();

private:
    struct Job {
        std::optional<Work> work;
        std::function<void(FluidSession&)> probe;
    };

    // Commands waiting for the thread, in a ring allocated once: the caller's thread never
    // waits on the allocator, which the thread may be keeping busy. Play is coalesced by the
    // alias's rules, so only a burst of other commands faster than the thread can fill it.
    class JobQueue {
    public:
        JobQueue() : jobs_(64) {}
        bool Empty() const { return count_ == 0; }
        bool Full() const { return count_ == jobs_.size(); }
        void Push(Job job);
        Job Pop();

    private:
        std::vector<Job> jobs_;
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };

    void Loop();
    // The session, made when first needed: FluidSynth and the forty libraries it brings are
    // loaded only once there is a piece to play (or a probe to answer). Null without a synth.
    FluidSession* Session();
    void Do(const Work& work);
    bool OpenPiece(bool& nothingToPlay);
    void OpenFailed(std::uint64_t open, bool nothingToPlay) noexcept;
    // From the driver's thread as it ends by itself.
    void DeviceEnded();
    // The device lost: let go of it, and while a piece is held try for another one, now and
    // then every retry delay, without any command.
    void Reconnect();

    const WorkerOptions options_;
    CancellableSoundFonts fonts_;

    // Shared with the callers, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    bool finished_ = false; // the thread has let go of everything
    bool quit_ = false;
    JobQueue jobs_;
    AliasRules rules_;
    std::uint64_t wakeups_ = 0;
    // The last open found nothing to play: until then, the ticks' opens are answered and failed
    // on the caller's thread, and the file is not looked at again.
    std::optional<std::chrono::steady_clock::time_point> lookAgainAt_;
    bool deviceEnded_ = false; // the driver's thread ended by itself

    // The thread's own.
    std::optional<FluidSession> session_;
    bool prepared_ = false; // the session was made, or could not be
    PieceCache pieces_;
    std::uint64_t current_ = 0; // the open whose piece is loaded
    std::optional<std::chrono::steady_clock::time_point> silenceAt_;
    std::optional<std::chrono::steady_clock::time_point> releaseAt_; // a closed piece's device
    std::optional<std::chrono::steady_clock::time_point> retryAt_;   // the lost device's next try

    bool running_ = false; // set once, before any command
    std::thread thread_;
};

} // namespace music
