// The command layer over FluidSynth: one MIDI sequencer under the alias the game uses.
#include "fluidcommands.h"

#include "commandtext.h"
#include "fluidlibrary.h"
#include "midifile.h"
#include "quietlibs.h"

#include <condition_variable>
#include <fluidsynth.h>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace music {
namespace {

using Clock = std::chrono::steady_clock;

// A note the player sent while a stop was landing is caught by a second silence this much later.
constexpr auto kSecondSilence = std::chrono::milliseconds(50);

// How long the layer's end waits for the worker. Only an audio server that takes connections
// and never answers keeps it longer (libpulse gives up after 30 s, then ALSA's default device
// tries the same server): the program must not wait for that to end.
constexpr auto kEndWait = std::chrono::milliseconds(200);

enum class JobKind { None, Open, Play, Stop, Close, Inspect, Render };

struct Job {
    JobKind kind = JobKind::None;
    std::uint64_t epoch = 0; // which open the command belongs to
    std::size_t frames = 0;
    std::shared_ptr<std::promise<FluidCommandLayer::Snapshot>> inspected = nullptr;
    std::shared_ptr<std::promise<std::vector<float>>> rendered = nullptr;
};

// Commands waiting for the worker, in a ring allocated once: the caller's thread never waits on
// the allocator, which the worker may be keeping busy. Play is coalesced, so only a burst of
// other commands faster than the worker can fill it.
class JobQueue {
public:
    JobQueue() : jobs_(64) {}
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == jobs_.size(); }
    void Push(Job job) {
        jobs_[(head_ + count_) % jobs_.size()] = std::move(job);
        ++count_;
    }
    Job Pop() {
        Job job = std::move(jobs_[head_]);
        jobs_[head_] = Job{};
        head_ = (head_ + 1) % jobs_.size();
        --count_;
        return job;
    }

private:
    std::vector<Job> jobs_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// A SoundFont that failed to load is not tried again until the file changes.
using FileIdentity = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;

std::optional<FileIdentity> Identify(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

} // namespace

// Shared by the layer and its thread: a thread left behind at the end keeps what it uses.
class FluidCommandLayer::Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(FluidOptions options) : options_(std::move(options)) {}

    void Start() {
        SilenceAudioLibraries();
        try {
            thread_ = std::thread([self = shared_from_this()] { self->Run(); });
            running_ = true;
        } catch (...) {
            // No thread, no music: every command fails.
        }
    }

    // Asks the thread to end and waits for it a little while; a thread still caught in the
    // audio server's connection by then is left to finish (or to end with the process).
    void End() {
        std::unique_lock lock(mutex_);
        quit_ = true;
        lock.unlock();
        fonts_.Cancel();
        wake_.notify_all();
        if (!thread_.joinable()) {
            return;
        }
        lock.lock();
        const bool finished = ended_.wait_for(lock, kEndWait, [this] { return finished_; });
        lock.unlock();
        if (finished) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }

    int Send(std::string_view text) noexcept {
        const auto command = ParseCommand(text);
        if (!command) {
            return kUnrecognisedCommand;
        }
        try {
            if (!running_) {
                return kNoDevice;
            }
            std::lock_guard lock(mutex_);
            if (jobs_.Full()) {
                return kBusy;
            }
            switch (*command) {
            case Command::Open:
                if (aliasOpen_) {
                    return kAliasInUse;
                }
                jobs_.Push(Job{.kind = JobKind::Open, .epoch = epoch_ + 1});
                aliasOpen_ = true;
                playAsked_ = false;
                ++epoch_;
                break;
            case Command::Play:
                if (!aliasOpen_) {
                    return kAliasNotOpen;
                }
                // Every tick sends play; until a stop, the first one is as good as all of them,
                // and the worker is not woken for the rest.
                if (playAsked_) {
                    return 0;
                }
                jobs_.Push(Job{.kind = JobKind::Play, .epoch = epoch_});
                playAsked_ = true;
                break;
            case Command::Stop:
                if (!aliasOpen_) {
                    return kAliasNotOpen;
                }
                jobs_.Push(Job{.kind = JobKind::Stop, .epoch = epoch_});
                playAsked_ = false;
                break;
            case Command::Close:
                if (!aliasOpen_) {
                    return kAliasNotOpen;
                }
                jobs_.Push(Job{.kind = JobKind::Close, .epoch = epoch_});
                aliasOpen_ = false;
                break;
            }
        } catch (...) {
            return kNoDevice;
        }
        wake_.notify_one();
        return 0;
    }

    Snapshot Inspect() {
        auto promise = std::make_shared<std::promise<Snapshot>>();
        auto future = promise->get_future();
        Post(Job{.kind = JobKind::Inspect, .inspected = std::move(promise)});
        return future.get();
    }

    std::vector<float> Render(std::size_t frames) {
        auto promise = std::make_shared<std::promise<std::vector<float>>>();
        auto future = promise->get_future();
        Post(Job{.kind = JobKind::Render, .frames = frames, .rendered = std::move(promise)});
        return future.get();
    }

private:
    void Post(Job job) {
        {
            if (!running_) {
                throw std::runtime_error("the music worker is not running");
            }
            std::lock_guard lock(mutex_);
            if (jobs_.Full()) {
                throw std::runtime_error("too many music commands waiting");
            }
            jobs_.Push(std::move(job));
        }
        wake_.notify_one();
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (silenceAt_) {
                wake_.wait_until(lock, *silenceAt_, [this] { return quit_ || !jobs_.Empty(); });
            } else {
                wake_.wait(lock, [this] { return quit_ || !jobs_.Empty(); });
            }
            if (quit_) {
                break;
            }
            if (silenceAt_ && Clock::now() >= *silenceAt_) {
                silenceAt_.reset();
                // Not under the lock: the synth's own lock may be held by the audio thread
                // while it reads samples, and callers must never wait for that.
                lock.unlock();
                fluid_->fluid_synth_all_sounds_off(synth_, -1);
                lock.lock();
                continue;
            }
            if (jobs_.Empty()) {
                continue;
            }
            Job job = jobs_.Pop();
            lock.unlock();
            if (!prepared_) {
                // Not at the thread's start: loading FluidSynth holds the dynamic loader's lock
                // for milliseconds, and the program's start-up loads Qt's plugins meanwhile.
                prepared_ = true;
                try {
                    Prepare();
                } catch (...) {
                    // Without a synth every open fails.
                }
            }
            try {
                Do(job);
            } catch (...) {
                Failed(job);
            }
            lock.lock();
        }
        lock.unlock();
        Release();
        if (synth_ != nullptr) {
            fluid_->delete_fluid_synth(synth_);
        }
        if (settings_ != nullptr) {
            fluid_->delete_fluid_settings(settings_);
        }
        lock.lock();
        finished_ = true;
        ended_.notify_all();
    }

    // A command whose work threw (out of memory, say) fails like any other: an open leaves the
    // alias closed again, and a test's question gets the error.
    void Failed(Job& job) noexcept {
        try {
            switch (job.kind) {
            case JobKind::Open:
                Release();
                CloseAliasAfterFailedOpen(job.epoch);
                break;
            case JobKind::Inspect:
                job.inspected->set_exception(std::current_exception());
                break;
            case JobKind::Render:
                job.rendered->set_exception(std::current_exception());
                break;
            default:
                break;
            }
        } catch (...) {
            // Nothing more can be done for this command.
        }
    }

    void CloseAliasAfterFailedOpen(std::uint64_t epoch) {
        std::lock_guard lock(mutex_);
        if (epoch_ == epoch) {
            aliasOpen_ = false; // the next open tries again
        }
    }

    // The synth holds no device, so it is made ready with the first command, before its work.
    // The SoundFont waits for the first open of a sound piece: without one, the game never pays
    // for reading it.
    void Prepare() {
        fluid_ = Fluid();
        if (fluid_ == nullptr) {
            return; // no FluidSynth: every open fails
        }
        settings_ = fluid_->new_fluid_settings();
        if (settings_ == nullptr) {
            return;
        }
        // Only the samples the piece plays are read into memory.
        fluid_->fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        // No effect tails: stop means silence at once.
        fluid_->fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_->fluid_settings_setint(settings_, "synth.chorus.active", 0);
        // Left set, the PulseAudio driver would call setenv from this thread.
        fluid_->fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "");
        synth_ = fluid_->new_fluid_synth(settings_);
        if (synth_ == nullptr) {
            return;
        }
        fonts_.Install(*fluid_, synth_, settings_);
    }

    bool EnsureSoundFont() {
        if (soundFont_ >= 0) {
            return true;
        }
        if (synth_ == nullptr) {
            return false;
        }
        for (const auto& path : options_.soundFonts) {
            const auto identity = Identify(path);
            if (!identity || failedFonts_.contains(*identity)) {
                continue;
            }
            soundFont_ = fonts_.Load(*fluid_, synth_, path);
            if (soundFont_ >= 0) {
                return true;
            }
            if (fonts_.Cancelled()) {
                return false; // the layer is going away; remember nothing
            }
            failedFonts_.insert(*identity);
        }
        return false;
    }

    void Do(Job& job) {
        switch (job.kind) {
        case JobKind::None:
            break;
        case JobKind::Open:
            if (!Open()) {
                CloseAliasAfterFailedOpen(job.epoch);
            } else {
                current_ = job.epoch;
            }
            break;
        case JobKind::Play:
            if (player_ != nullptr && current_ == job.epoch) {
                std::lock_guard lock(mutex_);
                silenceAt_.reset(); // would cut off the notes just started
                fluid_->fluid_player_play(player_);
            }
            break;
        case JobKind::Stop:
            if (player_ != nullptr && current_ == job.epoch) {
                fluid_->fluid_player_stop(player_); // pauses: the position is kept
                fluid_->fluid_synth_all_sounds_off(synth_, -1);
                if (driver_ != nullptr) {
                    std::lock_guard lock(mutex_);
                    silenceAt_ = Clock::now() + kSecondSilence;
                }
            }
            break;
        case JobKind::Close:
            if (current_ == job.epoch) {
                Release();
            }
            break;
        case JobKind::Inspect: {
            Snapshot s;
            s.soundFont = soundFont_ >= 0;
            s.open = player_ != nullptr;
            s.device = driver_ != nullptr;
            s.playing = player_ != nullptr &&
                        fluid_->fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
            s.tick = player_ != nullptr ? fluid_->fluid_player_get_current_tick(player_) : 0;
            job.inspected->set_value(s);
            break;
        }
        case JobKind::Render: {
            std::vector<float> out;
            if (driver_ == nullptr && synth_ != nullptr) {
                out.resize(job.frames * 2);
                constexpr std::size_t kBlock = 4096;
                for (std::size_t done = 0; done < job.frames; done += kBlock) {
                    const auto n = static_cast<int>(std::min(kBlock, job.frames - done));
                    float* at = out.data() + 2 * done;
                    fluid_->fluid_synth_write_float(synth_, n, at, 0, 2, at, 1, 2);
                }
            }
            job.rendered->set_value(std::move(out));
            break;
        }
        }
    }

    bool Open() {
        const auto bytes = ReadBoundedFile(options_.file, kMaxMidiFileBytes);
        if (!bytes) {
            return false;
        }
        // Checked and rewritten before FluidSynth sees it: its player loops for ever on a file it
        // cannot load, and its parser trips on some files that are sound.
        const auto clean = CleanMidi(*bytes);
        if (!clean || !EnsureSoundFont()) {
            return false;
        }
        player_ = fluid_->new_fluid_player(synth_);
        if (player_ == nullptr) {
            return false;
        }
        if (fluid_->fluid_player_add_mem(player_, clean->data(), clean->size()) != FLUID_OK) {
            Release();
            return false;
        }
        fluid_->fluid_player_set_loop(player_, -1); // background music begins again at its end
        if (!options_.audioDrivers.empty() && !StartDriver()) {
            Release();
            return false;
        }
        return true;
    }

    bool StartDriver() {
        const auto now = Clock::now();
        if (lastDeviceFailure_ && now - *lastDeviceFailure_ < options_.deviceRetryDelay) {
            return false;
        }
        for (const auto& name : options_.audioDrivers) {
            if (fluid_->fluid_settings_setstr(settings_, "audio.driver", name.c_str()) !=
                FLUID_OK) {
                continue;
            }
            // About 25 ms buffered: stop is heard at once, and the server is not asked for the
            // 1.5 ms blocks FluidSynth's defaults make, which a busy or virtual sink falls
            // behind on (the PulseAudio driver's buffer is one period, ALSA's all of them).
            const bool pulse = name == "pulseaudio";
            fluid_->fluid_settings_setint(settings_, "audio.period-size", pulse ? 1024 : 256);
            fluid_->fluid_settings_setint(settings_, "audio.periods", pulse ? 2 : 4);
            driver_ = fluid_->new_fluid_audio_driver(settings_, synth_);
            if (driver_ != nullptr) {
                lastDeviceFailure_.reset();
                return true;
            }
        }
        lastDeviceFailure_ = Clock::now();
        return false;
    }

    // Gives back the device and the piece. The driver goes first: nothing may render while the
    // player is deleted.
    void Release() {
        if (driver_ != nullptr) {
            fluid_->delete_fluid_audio_driver(driver_);
            driver_ = nullptr;
        }
        if (player_ != nullptr) {
            fluid_->delete_fluid_player(player_);
            player_ = nullptr;
            fluid_->fluid_synth_system_reset(synth_); // the next piece starts from a fresh synth
            fluid_->fluid_synth_all_sounds_off(synth_, -1);
        }
        current_ = 0;
        std::lock_guard lock(mutex_);
        silenceAt_.reset();
    }

    const FluidOptions options_;
    CancellableSoundFonts fonts_;

    // Shared with the callers, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    bool finished_ = false; // the thread has let go of everything
    JobQueue jobs_;
    bool aliasOpen_ = false;
    bool playAsked_ = false; // a play went out since the last open or stop
    std::uint64_t epoch_ = 0;
    bool quit_ = false;
    std::optional<Clock::time_point> silenceAt_;

    // The worker's own.
    bool prepared_ = false;
    const FluidLibrary* fluid_ = nullptr;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFont_ = -1;
    std::set<FileIdentity> failedFonts_;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::uint64_t current_ = 0; // the open whose piece is loaded
    std::optional<Clock::time_point> lastDeviceFailure_;

    bool running_ = false; // set once, before any command
    std::thread thread_;
};

FluidCommandLayer::FluidCommandLayer(FluidOptions options)
    : worker_(std::make_shared<Worker>(std::move(options))) {
    worker_->Start();
}

FluidCommandLayer::~FluidCommandLayer() {
    worker_->End();
}

int FluidCommandLayer::Send(std::string_view command) {
    return worker_->Send(command);
}

FluidCommandLayer::Snapshot FluidCommandLayer::Inspect() {
    return worker_->Inspect();
}

std::vector<float> FluidCommandLayer::Render(std::size_t frames) {
    return worker_->Render(frames);
}

} // namespace music
