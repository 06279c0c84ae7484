// One FluidSynth session: synth, SoundFont, the player of one piece and the audio driver.
#include "music/fluidsession.h"

#include "music/fluidlibrary.h"

#include <algorithm>
#include <atomic>

namespace music {

// The driver renders through this, so that its thread is known: FluidSynth's drivers say
// nothing when their stream breaks, their thread just ends.
struct FluidSession::DeviceLink : std::enable_shared_from_this<DeviceLink> {
    DeviceLink(const FluidLibrary* fluid, fluid_synth_t* synth, const std::function<void()>& ended)
        : fluid(fluid), synth(synth), ended(ended) {}
    const FluidLibrary* const fluid;
    fluid_synth_t* const synth;
    const std::function<void()> ended;
    std::atomic<bool> released{false}; // we are taking the driver down: its end is ours
    std::atomic<bool> threadEnded{false};
};

namespace {

// Held by a driver's thread from its first block on; the thread's end runs its destructor, and
// an end that we did not ask for is the device lost.
struct DriverThread {
    std::shared_ptr<FluidSession::DeviceLink> link;
    ~DriverThread() {
        if (link) {
            link->threadEnded = true;
            if (!link->released && link->ended) {
                link->ended();
            }
        }
    }
};
thread_local DriverThread driverThread;

int RenderBlock(void* data, int frames, int effects, float* fx[], int outputs, float* out[]) {
    auto* link = static_cast<FluidSession::DeviceLink*>(data);
    if (driverThread.link.get() != link) {
        driverThread.link = link->shared_from_this();
    }
    return link->fluid->fluid_synth_process(link->synth, frames, effects, fx, outputs, out);
}

} // namespace

// The synth holds no device, so it is made at once. The SoundFont waits for the first open of
// a sound piece: without one, the game never pays for reading it.
FluidSession::FluidSession(const FluidLibrary* fluid, CancellableSoundFonts& fonts,
                           std::function<void()> deviceEnded)
    : fluid_(fluid), deviceEnded_(std::move(deviceEnded)), fonts_(fonts) {
    if (fluid_ == nullptr) {
        return;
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

FluidSession::~FluidSession() {
    Release();
    if (synth_ != nullptr) {
        fluid_->delete_fluid_synth(synth_);
    }
    if (settings_ != nullptr) {
        fluid_->delete_fluid_settings(settings_);
    }
}

bool FluidSession::LoadSoundFont(const std::vector<std::filesystem::path>& candidates) {
    if (soundFont_ >= 0) {
        return true;
    }
    if (synth_ == nullptr) {
        return false;
    }
    for (const auto& path : candidates) {
        const auto identity = Identify(path);
        if (!identity || failedFonts_.contains(*identity)) {
            continue;
        }
        soundFont_ = fonts_.Load(*fluid_, synth_, path);
        if (soundFont_ >= 0) {
            return true;
        }
        if (fonts_.Cancelled()) {
            return false; // the session is going away; remember nothing
        }
        failedFonts_.insert(*identity);
    }
    return false;
}

bool FluidSession::OpenPiece(const std::vector<unsigned char>& piece) {
    Release();
    if (soundFont_ < 0) {
        return false;
    }
    player_ = fluid_->new_fluid_player(synth_);
    if (player_ == nullptr) {
        return false;
    }
    if (fluid_->fluid_player_add_mem(player_, piece.data(), piece.size()) != FLUID_OK) {
        Release();
        return false;
    }
    fluid_->fluid_player_set_loop(player_, -1); // background music begins again at its end
    return true;
}

bool FluidSession::StartDevice(const std::vector<std::string>& drivers,
                               std::chrono::milliseconds retryDelay) {
    if (synth_ == nullptr) {
        return false;
    }
    if (lastDeviceFailure_ && Clock::now() - *lastDeviceFailure_ < retryDelay) {
        return false;
    }
    for (const auto& name : drivers) {
        if (fluid_->fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK) {
            continue;
        }
        // About 25 ms buffered: stop is heard at once, and the server is not asked for the
        // 1.5 ms blocks FluidSynth's defaults make, which a busy or virtual sink falls behind
        // on (the PulseAudio driver's buffer is one period, ALSA's all of them).
        const bool pulse = name == "pulseaudio";
        fluid_->fluid_settings_setint(settings_, "audio.period-size", pulse ? 1024 : 256);
        fluid_->fluid_settings_setint(settings_, "audio.periods", pulse ? 2 : 4);
        auto link = std::make_shared<DeviceLink>(fluid_, synth_, deviceEnded_);
        driver_ = fluid_->new_fluid_audio_driver2(settings_, RenderBlock, link.get());
        if (driver_ != nullptr) {
            link_ = std::move(link);
            lastDeviceFailure_.reset();
            return true;
        }
    }
    lastDeviceFailure_ = Clock::now();
    return false;
}

bool FluidSession::DeviceLost() const {
    return link_ && link_->threadEnded;
}

void FluidSession::ReleaseDevice() {
    if (driver_ != nullptr) {
        if (link_) {
            link_->released = true;
        }
        fluid_->delete_fluid_audio_driver(driver_); // joins its thread
        driver_ = nullptr;
        link_.reset();
    }
}

void FluidSession::Play() {
    if (player_ != nullptr) {
        fluid_->fluid_player_play(player_);
    }
}

void FluidSession::Pause() {
    if (player_ != nullptr) {
        fluid_->fluid_player_stop(player_);
    }
}

void FluidSession::SoundsOff() {
    if (synth_ != nullptr) {
        fluid_->fluid_synth_all_sounds_off(synth_, -1);
    }
}

void FluidSession::Release() {
    ReleaseDevice();
    if (player_ != nullptr) {
        fluid_->delete_fluid_player(player_);
        player_ = nullptr;
        fluid_->fluid_synth_system_reset(synth_); // the next piece starts from a fresh synth
        fluid_->fluid_synth_all_sounds_off(synth_, -1);
    }
}

SessionState FluidSession::State() const {
    SessionState s;
    s.soundFont = soundFont_ >= 0;
    s.open = player_ != nullptr;
    s.device = driver_ != nullptr;
    s.playing =
        player_ != nullptr && fluid_->fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING;
    s.tick = player_ != nullptr ? fluid_->fluid_player_get_current_tick(player_) : 0;
    return s;
}

std::vector<float> FluidSession::Render(std::size_t frames) {
    std::vector<float> out;
    if (driver_ != nullptr || synth_ == nullptr) {
        return out;
    }
    out.resize(frames * 2);
    constexpr std::size_t kBlock = 4096;
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const auto n = static_cast<int>(std::min(kBlock, frames - done));
        float* at = out.data() + 2 * done;
        fluid_->fluid_synth_write_float(synth_, n, at, 0, 2, at, 1, 2);
    }
    return out;
}

} // namespace music
