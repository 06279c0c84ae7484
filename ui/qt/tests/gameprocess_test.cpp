// The real program, started as a player starts it, watched from outside: what it prints and how
// it ends without a display, and what it spends on music that is not there.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Only for a hang: no start or end of the program takes this long.
constexpr auto kHang = 30s;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vork-game-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment of this process with some names removed and others set.
using Changes = std::map<std::string, std::optional<std::string>>;

// The game in its own folder, its output in files; killed and reaped when the object goes.
class Game {
public:
    Game(const TempDir& dir, const Changes& changes) : dir_(dir) {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!changes.contains(entry.substr(0, entry.find('=')))) {
                environment.push_back(entry);
            }
        }
        for (const auto& [name, value] : changes) {
            if (value) {
                environment.push_back(name + "=" + *value);
            }
        }
        std::vector<char*> envp;
        for (auto& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = VORK_RACE_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        const std::string out = (dir / "stdout").string();
        const std::string err = (dir / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Game() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t Pid() const { return pid_; }
    // The wait status once it ended by itself within `patience`; nothing if it still runs.
    std::optional<int> Ended(std::chrono::milliseconds patience) {
        const auto deadline = Clock::now() + patience;
        do {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(5ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }
    std::string Out() const { return ReadAll(dir_ / "stdout"); }
    std::string Err() const { return ReadAll(dir_ / "stderr"); }

private:
    const TempDir& dir_;
    pid_t pid_ = -1;
};

// A display number with no X server: neither its socket nor its lock file is there.
std::string AbsentDisplay() {
    for (int n = 977;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
}

// What every run here shares: a runtime folder of its own, and no sound device at all.
Changes Quiet(const TempDir& dir) {
    fs::create_directory(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    std::ofstream(dir / "alsa.conf").flush(); // defines no device
    return {{"XDG_RUNTIME_DIR", (dir / "run").string()},
            {"PULSE_SERVER", "unix:" + (dir / "no-audio-server").string()},
            {"ALSA_CONFIG_PATH", (dir / "alsa.conf").string()}};
}

TEST(NoDisplay, OneLineOnStandardErrorAndStatusOne) {
    const std::string line = "vork-race: no display to open the race window on (DISPLAY and "
                             "WAYLAND_DISPLAY unset or unreachable)\n";
    struct Case {
        const char* name;
        Changes display;
    };
    const TempDir scratch;
    const Case cases[] = {
        {"DISPLAY and WAYLAND_DISPLAY unset", {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}}},
        {"DISPLAY at a display that is not there",
         {{"DISPLAY", AbsentDisplay()}, {"WAYLAND_DISPLAY", {}}}},
        {"WAYLAND_DISPLAY at a socket that is not there",
         {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", (scratch / "no-wayland").string()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        Changes changes = Quiet(dir);
        changes.merge(Changes(c.display));
        changes["QT_QPA_PLATFORM"] = std::nullopt;
        Game game(dir, changes);
        ASSERT_GT(game.Pid(), 0) << "the game did not start";
        const auto status = game.Ended(kHang);
        ASSERT_TRUE(status) << "still running without a display";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        if (WIFEXITED(*status)) {
            EXPECT_EQ(WEXITSTATUS(*status), 1);
        }
        EXPECT_EQ(game.Err(), line);
        EXPECT_EQ(game.Out(), "");
    }
}

TEST(NoDisplay, AnOffscreenPlatformAskedForStillRuns) {
    const TempDir dir;
    Changes changes = Quiet(dir);
    changes.merge(
        Changes{{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", "offscreen"}});
    Game game(dir, changes);
    ASSERT_GT(game.Pid(), 0) << "the game did not start";
    // Racing on: a start that failed would have ended it by now.
    EXPECT_FALSE(game.Ended(1s)) << game.Err();
    EXPECT_EQ(game.Err().find("no display"), std::string::npos) << game.Err();
}

// A thread's voluntary context switches so far: each is a wait for something, so each wake-up
// after one counts one.
std::optional<long> Switches(pid_t pid, pid_t tid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                         "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:")) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return std::nullopt;
}

std::optional<pid_t> ThreadNamed(pid_t pid, const std::string& name) {
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string comm = ReadAll(task.path() / "comm");
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        if (comm == name) {
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
        }
    }
    return std::nullopt;
}

bool Loaded(pid_t pid, const std::string& library) {
    return ReadAll("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
}

// Racing without f1.mid: FluidSynth is not loaded and the music's thread sleeps through the
// ticks, waking a few times a second to look for the file; a file that then appears is taken up.
TEST(WithoutMusic, NoFluidSynthAndAMusicThreadThatSleepsUntilTheFileComes) {
    const TempDir dir;
    Changes changes = Quiet(dir);
    changes.merge(
        Changes{{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", "offscreen"}});
    Game game(dir, changes);
    ASSERT_GT(game.Pid(), 0) << "the game did not start";
    const pid_t pid = game.Pid();
    std::optional<pid_t> music;
    const auto started = Clock::now();
    while (!music && Clock::now() < started + kHang && !game.Ended(0ms)) {
        music = ThreadNamed(pid, "vork-music");
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(music) << "no music thread";

    // A second or more of racing, told by the event thread's own wake-ups: the timer's alone
    // are 64 a second.
    const auto ticksBefore = Switches(pid, pid);
    const auto musicBefore = Switches(pid, *music);
    ASSERT_TRUE(ticksBefore && musicBefore);
    const auto from = Clock::now();
    std::optional<long> ticks;
    while ((ticks = Switches(pid, pid)) && *ticks - *ticksBefore < 128 &&
           Clock::now() < from + kHang) {
        std::this_thread::sleep_for(50ms);
    }
    const auto musicAfter = Switches(pid, *music);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    ASSERT_TRUE(ticks && musicAfter) << "the game ended while racing: " << game.Err();
    EXPECT_GE(*ticks - *ticksBefore, 128) << "not racing";
    // Five looks a second, each woken by its tick's open and perhaps once more by its play.
    EXPECT_LE(*musicAfter - *musicBefore, 2 * (5 * seconds + 1) + 2)
        << "the music's thread woke " << *musicAfter - *musicBefore << " times in " << seconds
        << " s, over " << *ticks - *ticksBefore << " of the event thread's wake-ups";
    EXPECT_FALSE(Loaded(pid, "libfluidsynth")) << "FluidSynth loaded with nothing to play";

    fs::copy_file(VORK_MUSIC, dir / "f1.mid.new");
    fs::rename(dir / "f1.mid.new", dir / "f1.mid");
    const auto appeared = Clock::now();
    while (!Loaded(pid, "libfluidsynth") && Clock::now() < appeared + kHang) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(Loaded(pid, "libfluidsynth")) << "f1.mid, come mid-race, was never taken up";
}

} // namespace
