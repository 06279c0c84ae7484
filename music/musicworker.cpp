// The thread that does the music's slow work in the order the commands came.
#include "music/musicworker.h"

#include "music/fluidlibrary.h"
#include "music/quietlibs.h"

#include <algorithm>
#include <future>
#include <pthread.h>
#include <stdexcept>

namespace music {
namespace {

using Clock = std::chrono::steady_clock;

// A note the player sent while a stop was landing is caught by a second silence this much later.
constexpr auto kSecondSilence = std::chrono::milliseconds(50);

// How long the end waits for the thread. Only an audio server that takes connections and never
// answers keeps it longer (libpulse gives up after 30 s, then ALSA's default device tries the
// same server): the program must not wait for that to end.
constexpr auto kEndWait = std::chrono::milliseconds(200);

// After an open that found nothing to play (no f1.mid, or one that does not clean), the ticks'
// opens are failed on the caller's thread for this long: the file is looked at five times a
// second instead of 64, nothing else wakes, and a file that appears mid-race is still picked up
// within a fifth of a second.
constexpr auto kLookAgain = std::chrono::milliseconds(200);

// A lost device is tried again by the thread itself, nothing else pacing it: never more often
// than this, even with no retry delay.
constexpr auto kMinRetry = std::chrono::milliseconds(50);

} // namespace

void MusicWorker::JobQueue::Push(Job job) {
    jobs_[(head_ + count_) % jobs_.size()] = std::move(job);
    ++count_;
}

MusicWorker::Job MusicWorker::JobQueue::Pop() {
    Job job = std::move(jobs_[head_]);
    jobs_[head_] = Job{};
    head_ = (head_ + 1) % jobs_.size();
    --count_;
    return job;
}

MusicWorker::MusicWorker(WorkerOptions options)
    : options_(std::move(options)), pieces_(options_.readFile) {}

void MusicWorker::Start() {
    SilenceAudioLibraries();
    try {
        thread_ = std::thread([self = shared_from_this()] { self->Loop(); });
        running_ = true;
    } catch (...) {
        // No thread, no music: every command fails.
    }
}

void MusicWorker::End() {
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

int MusicWorker::Send(std::string_view text) noexcept {
    const auto command = ParseCommand(text);
    if (!command) {
        return kUnrecognisedCommand;
    }
    if (!running_) {
        return kNoDevice;
    }
    {
        std::lock_guard lock(mutex_);
        if (*command == Command::Stop || *command == Command::Close) {
            lookAgainAt_.reset(); // the ticks' run of opens is over: the next open looks at once
        } else if (*command == Command::Open && lookAgainAt_ && !rules_.Open()) {
            if (Clock::now() < *lookAgainAt_) {
                // Taken and failed at once, as the thread would fail it: nothing to play yet.
                const auto answer = rules_.Take(Command::Open);
                rules_.OpenFailed(answer.work->open);
                return answer.result;
            }
            lookAgainAt_.reset();
        }
        if (jobs_.Full()) {
            return kBusy;
        }
        const auto answer = rules_.Take(*command);
        if (!answer.work) {
            return answer.result;
        }
        jobs_.Push(Job{answer.work, nullptr});
    }
    wake_.notify_one();
    return 0;
}

void MusicWorker::Run(std::function<void(FluidSession&)> probe) {
    if (!running_) {
        throw std::runtime_error("the music worker is not running");
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (jobs_.Full()) {
            throw std::runtime_error("too many music commands waiting");
        }
        jobs_.Push(Job{std::nullopt, [probe = std::move(probe), done](FluidSession& session) {
                           try {
                               probe(session);
                               done->set_value();
                           } catch (...) {
                               done->set_exception(std::current_exception());
                           }
                       }});
    }
    wake_.notify_one();
    future.get();
}

std::uint64_t MusicWorker::Wakeups() {
    std::lock_guard lock(mutex_);
    return wakeups_;
}

void MusicWorker::Loop() {
    // Named, so that a look at the process's threads tells which one is the music's.
    ::pthread_setname_np(::pthread_self(), "vork-music");
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [this] { return quit_ || deviceEnded_ || !jobs_.Empty(); };
        std::optional<Clock::time_point> due;
        for (const auto& at : {silenceAt_, releaseAt_, retryAt_}) {
            if (at && (!due || *at < *due)) {
                due = at;
            }
        }
        if (due) {
            wake_.wait_until(lock, *due, ready);
        } else {
            wake_.wait(lock, ready);
        }
        ++wakeups_;
        if (quit_) {
            break;
        }
        // None under the lock: the synth's own lock may be held by the audio thread while it
        // reads samples, and callers must never wait for that.
        if (silenceAt_ && Clock::now() >= *silenceAt_) {
            silenceAt_.reset();
            lock.unlock();
            if (session_) {
                session_->SoundsOff();
            }
            lock.lock();
            continue;
        }
        if (releaseAt_ && (Clock::now() >= *releaseAt_ || !jobs_.Empty())) {
            // Due, or before whatever comes next: the commands take effect in their order.
            releaseAt_.reset();
            lock.unlock();
            if (session_) {
                session_->Release();
            }
            lock.lock();
            continue;
        }
        if (deviceEnded_ || (retryAt_ && Clock::now() >= *retryAt_)) {
            deviceEnded_ = false;
            lock.unlock();
            Reconnect();
            lock.lock();
            continue;
        }
        if (jobs_.Empty()) {
            continue;
        }
        Job job = jobs_.Pop();
        lock.unlock();
        if (job.probe) {
            if (FluidSession* session = Session()) {
                job.probe(*session);
            } else {
                job.probe = nullptr; // its promise goes unanswered: the caller is told so
            }
        } else if (job.work) {
            try {
                Do(*job.work);
            } catch (...) {
                // Work that threw (out of memory, say) fails like any other.
                if (job.work->command == Command::Open) {
                    OpenFailed(job.work->open, false);
                }
            }
        }
        lock.lock();
    }
    lock.unlock();
    session_.reset(); // the device, the piece, the synth, in that order
    lock.lock();
    finished_ = true;
    ended_.notify_all();
}

FluidSession* MusicWorker::Session() {
    if (!prepared_) {
        // Not at the thread's start either: loading FluidSynth holds the dynamic loader's lock
        // for milliseconds, and the program's start-up is loading the toolkit's plugins then.
        prepared_ = true;
        try {
            session_.emplace(options_.library != nullptr ? options_.library : Fluid(), fonts_,
                             [weak = weak_from_this()] {
                                 if (const auto self = weak.lock()) {
                                     self->DeviceEnded();
                                 }
                             });
        } catch (...) {
            session_.reset(); // without a synth every open fails
        }
    }
    return session_ ? &*session_ : nullptr;
}

void MusicWorker::Do(const Work& work) {
    FluidSession* session = session_ ? &*session_ : nullptr; // none: no piece was ever opened
    switch (work.command) {
    case Command::Open: {
        bool nothingToPlay = false;
        if (OpenPiece(nothingToPlay)) {
            current_ = work.open;
            retryAt_.reset();
        } else {
            OpenFailed(work.open, nothingToPlay);
        }
        break;
    }
    case Command::Play:
        if (session && session->HasPiece() && current_ == work.open) {
            silenceAt_.reset(); // would cut off the notes just started
            session->Play();
        }
        break;
    case Command::Stop:
        if (session && session->HasPiece() && current_ == work.open) {
            session->Pause();
            session->SoundsOff();
            if (session->HasDevice()) {
                silenceAt_ = Clock::now() + kSecondSilence;
            }
        }
        break;
    case Command::Close:
        if (session && current_ == work.open) {
            current_ = 0;
            retryAt_.reset();
            if (session->HasDevice()) {
                session->Pause();
                session->SoundsOff();
                silenceAt_ = Clock::now() + kSecondSilence;
                releaseAt_ = Clock::now() + options_.releaseDelay;
            } else {
                session->Release();
                silenceAt_.reset();
            }
        }
        break;
    }
}

// Checked and rewritten before FluidSynth sees it: its player loops for ever on a file it
// cannot load, and its parser trips on some files that are sound. Without such a piece nothing
// else is made.
bool MusicWorker::OpenPiece(bool& nothingToPlay) {
    const Bytes* piece = pieces_.Get(options_.file);
    if (piece == nullptr) {
        nothingToPlay = true;
        return false;
    }
    FluidSession* session = Session();
    if (session == nullptr || !session->LoadSoundFont(options_.soundFonts) ||
        !session->OpenPiece(*piece)) {
        return false;
    }
    return options_.audioDrivers.empty() ||
           session->StartDevice(options_.audioDrivers, options_.deviceRetryDelay);
}

void MusicWorker::OpenFailed(std::uint64_t open, bool nothingToPlay) noexcept {
    if (session_) {
        session_->Release();
    }
    current_ = 0;
    silenceAt_.reset();
    retryAt_.reset();
    std::lock_guard lock(mutex_);
    rules_.OpenFailed(open); // the next open tries again
    if (nothingToPlay) {
        lookAgainAt_ = Clock::now() + kLookAgain;
    }
}

void MusicWorker::DeviceEnded() {
    {
        std::lock_guard lock(mutex_);
        deviceEnded_ = true;
    }
    wake_.notify_one();
}

void MusicWorker::Reconnect() {
    retryAt_.reset();
    if (!session_) {
        return;
    }
    if (session_->DeviceLost()) {
        session_->ReleaseDevice(); // its thread has ended: the join is at once
    }
    // The piece the alias holds plays on from where the device left it: nothing else moved it.
    if (current_ == 0 || !session_->HasPiece() || session_->HasDevice() ||
        options_.audioDrivers.empty()) {
        return;
    }
    if (!session_->StartDevice(options_.audioDrivers, options_.deviceRetryDelay)) {
        retryAt_ = Clock::now() + std::max<Clock::duration>(options_.deviceRetryDelay, kMinRetry);
    }
}

} // namespace music
