// The command layer over FluidSynth: one MIDI sequencer under the alias the game uses.
#include "music/fluidcommands.h"

#include "music/musicworker.h"

namespace music {

// Forwards each call to one MusicWorker, which the constructor builds from the options and starts,
// and the destructor ends.
FluidCommandLayer::FluidCommandLayer(FluidOptions options)
    : worker_(std::make_shared<MusicWorker>(WorkerOptions{
          .file = std::move(options.file),
          .soundFonts = std::move(options.soundFonts),
          .audioDrivers = std::move(options.audioDrivers),
          .deviceRetryDelay = options.deviceRetryDelay,
          .releaseDelay = options.releaseDelay,
          .library = options.library,
          .readFile = std::move(options.readFile),
      })) {
    worker_->Start();
}

FluidCommandLayer::~FluidCommandLayer() {
    // Ended explicitly, since dropping worker_ only gives up this object's share of the worker.
    worker_->End();
}

int FluidCommandLayer::Send(std::string_view command) {
    return worker_->Send(command);
}

void FluidCommandLayer::OnWorker(std::function<void(FluidSession&)> probe) {
    // The probe runs on the worker's thread, so whatever it captures by reference must live until
    // then.
    worker_->Run(std::move(probe));
}

std::uint64_t FluidCommandLayer::WorkerWakeups() {
    return worker_->Wakeups();
}

} // namespace music
