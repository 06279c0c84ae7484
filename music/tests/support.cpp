// Test helpers: a scratch folder, capture of what is printed, the environment, child processes.
#include "music/tests/support.h"

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

// Gives the tests scratch folders, captured output, child processes, sample measurements and a
// private PulseAudio server built from the other helpers. PrivatePulse keeps its sockets and
// settings in a TempDir, runs the server as a Child, polls it through CommandOutput, then starts a
// second Child that plays silence. A folder or file that cannot be created throws, while trouble
// with a process shows in return values or in Running.
extern char** environ;

namespace music::testing {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a mutable string, and
    // path_ is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vork-music-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
}

OutputCapture::OutputCapture() {
    // Text buffered before the capture has to go to the real output now, or it would land in the
    // sink later.
    std::fflush(stdout);
    std::fflush(stderr);
    sink_ = std::tmpfile();
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    ::dup2(::fileno(sink_), 1);
    ::dup2(::fileno(sink_), 2);
}

OutputCapture::~OutputCapture() {
    Finish();
}

std::string OutputCapture::Finish() {
    // A null sink_ marks the capture as ended, so the destructor does nothing after an explicit
    // Finish.
    if (sink_ == nullptr) {
        return {};
    }
    // Flushed while both descriptors still point at the sink; after the switch back, buffered text
    // would miss the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    std::string text;
    std::rewind(sink_);
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, sink_)) > 0) {
        text.append(buf, n);
    }
    std::fclose(sink_);
    sink_ = nullptr;
    return text;
}

float Rms(std::span<const float> samples) {
    double sum = 0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    // For samples 0.5 and -0.5 the sum is 0.5, the mean 0.25 and the result 0.5. No samples count
    // as silence, which avoids dividing by zero.
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / samples.size()));
}

float Peak(std::span<const float> samples) {
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& out, const std::filesystem::path& err) {
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e); // ours come first, and the first of a name wins
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers borrow from the strings in environment, so it must be complete by now: growing
    // it later could move them.
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        // With -1, Running gives false and Stop returns true without signalling.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (!Stop(SIGTERM)) {
        Stop(SIGKILL);
    }
}

// Polls every 5 ms instead of blocking, so a child that ignores the signal costs no more than
// about the given patience. On a timeout pid_ is kept, so the caller can follow with a stronger
// signal, as the destructor does.
bool Child::Stop(int signal, std::chrono::milliseconds patience) {
    // kill treats zero and negative numbers as groups of processes, so they must not get through.
    if (pid_ <= 0) {
        return true;
    }
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // Once reaped, the number may be reused by another process and must not be signalled
            // again.
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

PrivatePulse::PrivatePulse() {
    const std::string d = dir_.Path().string();
    socket_ = d + "/native";
    toolSocket_ = d + "/tools";
    env_ = {"HOME=" + d, "XDG_RUNTIME_DIR=" + d, "XDG_CONFIG_HOME=" + d, "PULSE_RUNTIME_PATH=" + d,
            "PULSE_STATE_PATH=" + d};
}

namespace {

// Shared by Start, which passes it as a --load option, and Open, which hands it to pactl
// load-module.
std::string NativeProtocol(const std::string& socket) {
    return "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
}

} // namespace

bool PrivatePulse::Start(bool open) {
    // -n skips the default startup script, so just the modules listed here are loaded. Without
    // daemonizing, the server stays the process that Child spawned and can signal.
    std::vector<std::string> argv{"pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "--disable-shm=yes",
                                  "--load=module-null-sink sink_name=" + std::string(kSink),
                                  "--load=" + NativeProtocol(toolSocket_)};
    if (open) {
        argv.push_back("--load=" + NativeProtocol(socket_));
    }
    // The new server is spawned before the assignment destroys an earlier Child, so a running
    // server needs Kill before a second Start.
    server_ = std::make_unique<Child>(argv, env_, std::filesystem::path(), dir_ / "server.log");
    // Up to 100 tries with 50 ms pauses, about five seconds plus the time pactl takes. Asking on
    // the tool socket works even when open is false.
    for (int i = 0; i < 100 && server_->Running(); ++i) {
        if (testing::CommandOutput("PULSE_SERVER=" + ToolServer() + " pactl info 2>/dev/null")
                .find("Server Name") != std::string::npos) {
            // Silence played at low latency for the whole test. Left alone, the null sink
            // renders up to two seconds ahead while idle and holds a new stream back for
            // that long; a sound card would rewind instead.
            anchor_ = std::make_unique<Child>(
                std::vector<std::string>{"pacat", "--playback", "--latency-msec=10", "--raw",
                                         "--format=s16le", "--rate=44100", "--channels=2",
                                         "/dev/zero"},
                std::vector<std::string>{"PULSE_SERVER=" + ToolServer()});
            return anchor_->Running();
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool PrivatePulse::Open() {
    // pactl prints the new module's number.
    const std::string answer = testing::CommandOutput("pactl -s " + ToolServer() + " load-module " +
                                                      NativeProtocol(socket_));
    // A refusal leaves no number on standard output, which is all that CommandOutput collects, so
    // the first character decides.
    return !answer.empty() && std::isdigit(static_cast<unsigned char>(answer[0]));
}

void PrivatePulse::Kill() {
    if (server_) {
        server_->Stop(SIGKILL);
    }
    anchor_.reset(); // its server gone, it has nothing left to play to
}

// Runs the command through the shell, so variable assignments and redirections work. The exit
// status is dropped: a failing command still gives whatever it printed.
std::string CommandOutput(const std::string& command) {
    std::string text;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return text;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        text.append(buf, n);
    }
    ::pclose(p);
    return text;
}

} // namespace music::testing
