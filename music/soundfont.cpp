// Where the General MIDI SoundFont is found, and a load of it that can be abandoned part way.
#include "music/soundfont.h"

#include "music/fluidlibrary.h"
#include "soundfontlist.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace music {

// Lists the candidate SoundFonts and lets FluidSynth read one through file callbacks that another
// thread can make fail. Each CancellableSoundFonts registers its shared flag under a token, and
// Load writes that token into the name it gives the synth. OpenFile finds the flag again from the
// name and keeps it in a Handle, where ReadFile and SeekFile look at it on every call. Install has
// to come before Load, or no loader understands the name.
std::vector<std::filesystem::path> DefaultSoundFonts() {
    return {kSoundFontList.begin(), kSoundFontList.end()};
}

struct CancellableSoundFonts::Shared {
    std::atomic<bool> cancelled{false};
};

namespace {

// FluidSynth's file callbacks carry no user data, so the name handed to the loader carries a
// token that leads back to its owner. FluidSynth's own loader, tried on the same name, cannot
// open it and gives up at once.
constexpr std::string_view kPrefix = "\x01vork-soundfont:";

// Guards both the registry and nextToken.
std::mutex registryMutex;
std::map<std::uint64_t, std::shared_ptr<CancellableSoundFonts::Shared>>& Registry() {
    static std::map<std::uint64_t, std::shared_ptr<CancellableSoundFonts::Shared>> registry;
    return registry;
}
// Counts up and is not handed out twice, so a name with an old token cannot lead to a newer owner.
std::uint64_t nextToken = 1;

// Holds its own share of the flag, so a file still open after its owner is gone can go on checking
// it.
struct Handle {
    std::FILE* file;
    std::shared_ptr<CancellableSoundFonts::Shared> shared;
};

void* OpenFile(const char* name) {
    std::string_view rest(name);
    if (!rest.starts_with(kPrefix)) {
        return nullptr;
    }
    rest.remove_prefix(kPrefix.size());
    std::uint64_t token = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), token);
    // For "7:/a.sf2" the number ends at the colon and the path is what follows. The end is ruled
    // out before *end is looked at, and later colons belong to the path.
    if (error != std::errc{} || end == rest.data() + rest.size() || *end != ':') {
        return nullptr;
    }
    const std::string path(end + 1, rest.data() + rest.size());
    std::shared_ptr<CancellableSoundFonts::Shared> shared;
    {
        std::lock_guard lock(registryMutex);
        const auto found = Registry().find(token);
        if (found == Registry().end()) {
            return nullptr;
        }
        // Copied under the lock, so the flag outlives an erase by the destructor; the file is then
        // opened without holding the lock.
        shared = found->second;
    }
    if (shared->cancelled) {
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) Handle{file, std::move(shared)};
}

int ReadFile(void* buffer, fluid_long_long_t count, void* handle) {
    auto* h = static_cast<Handle*>(handle);
    if (h->shared->cancelled || count < 0) {
        return FLUID_FAILED;
    }
    const auto n = static_cast<std::size_t>(count);
    // A short read, as at the end of the file, counts as a failure.
    return std::fread(buffer, 1, n, h->file) == n ? FLUID_OK : FLUID_FAILED;
}

int SeekFile(void* handle, fluid_long_long_t offset, int origin) {
    auto* h = static_cast<Handle*>(handle);
    if (h->shared->cancelled) {
        return FLUID_FAILED;
    }
    return fseeko(h->file, static_cast<off_t>(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t TellFile(void* handle) {
    return ftello(static_cast<Handle*>(handle)->file);
}

// Ignores the flag, so a cancelled load still closes its file and frees its handle.
int CloseFile(void* handle) {
    auto* h = static_cast<Handle*>(handle);
    std::fclose(h->file);
    delete h;
    return FLUID_OK;
}

} // namespace

CancellableSoundFonts::CancellableSoundFonts() : shared_(std::make_shared<Shared>()) {
    std::lock_guard lock(registryMutex);
    token_ = nextToken++;
    Registry().emplace(token_, shared_);
}

// Later opens with this token fail, while handles already open keep their share of the flag.
CancellableSoundFonts::~CancellableSoundFonts() {
    std::lock_guard lock(registryMutex);
    Registry().erase(token_);
}

void CancellableSoundFonts::Install(const FluidLibrary& fluid, fluid_synth_t* synth,
                                    fluid_settings_t* settings) {
    fluid_sfloader_t* loader = fluid.new_fluid_defsfloader(settings);
    if (loader == nullptr) {
        return;
    }
    fluid.fluid_sfloader_set_callbacks(loader, OpenFile, ReadFile, SeekFile, TellFile, CloseFile);
    // From here the synth owns the loader.
    fluid.fluid_synth_add_sfloader(synth, loader);
}

int CancellableSoundFonts::Load(const FluidLibrary& fluid, fluid_synth_t* synth,
                                const std::filesystem::path& path) {
    const std::string name = std::string(kPrefix) + std::to_string(token_) + ":" + path.string();
    // The 1 has FluidSynth reassign the channels' presets once the font is loaded.
    const int id = fluid.fluid_synth_sfload(synth, name.c_str(), 1);
    return id == FLUID_FAILED ? -1 : id;
}

void CancellableSoundFonts::Cancel() {
    shared_->cancelled = true;
}

bool CancellableSoundFonts::Cancelled() const {
    return shared_->cancelled;
}

} // namespace music
