// The thread that does the music's slow work in the order the commands came.
#include "music/musicworker.h"

#include "music/fluidlibrary.h"
#include "music/quietlibs.h"

#include <future>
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
    std::optional<FluidSession> session;
    bool prepared = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [this] { return quit_ || !jobs_.Empty(); };
        std::optional<Clock::time_point> due = silenceAt_;
        if (releaseAt_ && (!due || *releaseAt_ < *due)) {
            due = releaseAt_;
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
        // Neither under the lock: the synth's own lock may be held by the audio thread while it
        // reads samples, and callers must never wait for that.
        if (silenceAt_ && Clock::now() >= *silenceAt_) {
            silenceAt_.reset();
            lock.unlock();
            if (session) {
                session->SoundsOff();
            }
            lock.lock();
            continue;
        }
        if (releaseAt_ && (Clock::now() >= *releaseAt_ || !jobs_.Empty())) {
            // Due, or before whatever comes next: the commands take effect in their order.
            releaseAt_.reset();
            lock.unlock();
            if (session) {
                session->Release();
            }
            lock.lock();
            continue;
        }
        if (jobs_.Empty()) {
            continue;
        }
        Job job = jobs_.Pop();
        lock.unlock();
        if (!prepared) {
            // With the first command, not at the thread's start: loading FluidSynth and the
            // libraries it brings holds the dynamic loader's lock for milliseconds, and the
            // program's start-up is loading the toolkit's plugins meanwhile.
            prepared = true;
            try {
                session.emplace(options_.library != nullptr ? options_.library : Fluid(), fonts_);
            } catch (...) {
                session.reset(); // without a synth every open fails
            }
        }
        if (job.probe) {
            if (session) {
                job.probe(*session);
            } else {
                job.probe = nullptr; // its promise goes unanswered: the caller is told so
            }
        } else if (job.work && session) {
            try {
                Do(*session, *job.work);
            } catch (...) {
                // Work that threw (out of memory, say) fails like any other.
                if (job.work->command == Command::Open) {
                    OpenFailed(*session, job.work->open);
                }
            }
        } else if (job.work && job.work->command == Command::Open) {
            lock.lock();
            rules_.OpenFailed(job.work->open); // without a synth every open fails
            lock.unlock();
        }
        lock.lock();
    }
    lock.unlock();
    session.reset(); // the device, the piece, the synth, in that order
    lock.lock();
    finished_ = true;
    ended_.notify_all();
}

void MusicWorker::Do(FluidSession& session, const Work& work) {
    switch (work.command) {
    case Command::Open:
        if (OpenPiece(session)) {
            current_ = work.open;
        } else {
            OpenFailed(session, work.open);
        }
        break;
    case Command::Play:
        if (session.HasPiece() && current_ == work.open) {
            silenceAt_.reset(); // would cut off the notes just started
            session.Play();
        }
        break;
    case Command::Stop:
        if (session.HasPiece() && current_ == work.open) {
            session.Pause();
            session.SoundsOff();
            if (session.HasDevice()) {
                silenceAt_ = Clock::now() + kSecondSilence;
            }
        }
        break;
    case Command::Close:
        if (current_ == work.open) {
            current_ = 0;
            if (session.HasDevice()) {
                session.Pause();
                session.SoundsOff();
                silenceAt_ = Clock::now() + kSecondSilence;
                releaseAt_ = Clock::now() + options_.releaseDelay;
            } else {
                session.Release();
                silenceAt_.reset();
            }
        }
        break;
    }
}

// Checked and rewritten before FluidSynth sees it: its player loops for ever on a file it
// cannot load, and its parser trips on some files that are sound.
bool MusicWorker::OpenPiece(FluidSession& session) {
    const Bytes* piece = pieces_.Get(options_.file);
    if (piece == nullptr || !session.LoadSoundFont(options_.soundFonts) ||
        !session.OpenPiece(*piece)) {
        return false;
    }
    return options_.audioDrivers.empty() ||
           session.StartDevice(options_.audioDrivers, options_.deviceRetryDelay);
}

void MusicWorker::OpenFailed(FluidSession& session, std::uint64_t open) noexcept {
    session.Release();
    current_ = 0;
    silenceAt_.reset();
    std::lock_guard lock(mutex_);
    rules_.OpenFailed(open); // the next open tries again
}

} // namespace music
