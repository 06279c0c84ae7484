// One FluidSynth session: the loaded library, its synth and SoundFont, the player of one piece
// and the audio driver, each made when needed and released in an order that is safe.
#pragma once

#include "music/fileidentity.h"
#include "music/fluidtypes.h"
#include "music/soundfont.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace music {

struct FluidLibrary;

// What the session holds at one moment.
struct SessionState {
    bool soundFont = false; // a SoundFont is loaded
    bool open = false;      // a piece is loaded into a player
    bool device = false;    // an audio driver is running
    bool playing = false;
    int tick = 0; // position in the piece
};

// Used by one thread at a time. Without the library (null) nothing can be made and every
// step fails.
class FluidSession {
public:
    // `deviceEnded` is called, from the audio driver's own thread as it ends, when the driver
    // stopped by itself (the audio server gone, the stream broken); never for a release of ours.
    FluidSession(const FluidLibrary* fluid, CancellableSoundFonts& fonts,
                 std::function<void()> deviceEnded = nullptr);
    ~FluidSession(); // as Release, then the synth and its settings
    FluidSession(const FluidSession&) = delete;
    FluidSession& operator=(const FluidSession&) = delete;

    // The first of `candidates` that loads, once; one that failed is not tried again until it
    // changes.
    bool LoadSoundFont(const std::vector<std::filesystem::path>& candidates);
    // A player for the cleaned piece, at its start, looping. Needs a SoundFont.
    bool OpenPiece(const std::vector<unsigned char>& piece);
    // The first of `drivers` that starts. After all failed, none is tried for `retryDelay`:
    // the ticks' opens would otherwise knock on the audio server 64 times a second.
    bool StartDevice(const std::vector<std::string>& drivers, std::chrono::milliseconds retryDelay);

    // The running driver's thread has ended by itself: the device is lost, and plays nowhere.
    bool DeviceLost() const;
    // Lets go of the device alone; the piece, its position and the synth stay.
    void ReleaseDevice();

    void Play();
    void Pause();     // the position is kept
    void SoundsOff(); // every voice, its release included, cut at once
    // The device, then the piece: nothing may render while the player is deleted.
    void Release();

    bool HasPiece() const { return player_ != nullptr; }
    bool HasDevice() const { return driver_ != nullptr; }
    SessionState State() const;
    // Without a device: that many interleaved stereo frames from the synth. Otherwise nothing.
    std::vector<float> Render(std::size_t frames);

    struct DeviceLink; // what the driver's thread renders through

private:
    using Clock = std::chrono::steady_clock;
    const FluidLibrary* fluid_;
    std::function<void()> deviceEnded_;
    CancellableSoundFonts& fonts_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFont_ = -1;
    std::set<FileIdentity> failedFonts_;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::shared_ptr<DeviceLink> link_; // of driver_
    std::optional<Clock::time_point> lastDeviceFailure_;
};

} // namespace music
