// Test helpers: a scratch folder, capture of what is printed, the environment, child processes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace music::testing {

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, std::span<const unsigned char> bytes);

// Everything written to standard output and standard error, by any thread, while it lives.
// Make no assertion while capturing: its message would be captured too.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    // Ends the capture and gives what was written.
    std::string Finish();

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    std::FILE* sink_ = nullptr;
};

// Sets (or with nullopt, removes) an environment variable for as long as it lives. Make one
// only while the process runs no thread of the layer's.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(saved_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// Loudness of interleaved stereo samples.
float Rms(std::span<const float> samples);
float Peak(std::span<const float> samples);

// A child process; killed (SIGTERM, then SIGKILL) and reaped when the object goes.
class Child {
public:
    // `env` entries "NAME=value" are added to this process's environment for the child.
    // Standard output goes to `out` if given, standard error to `err` (or /dev/null).
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
          const std::filesystem::path& out = {}, const std::filesystem::path& err = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Running() const { return pid_ > 0; }
    // Sends the signal and waits up to `patience` for the child to end; true if it did.
    bool Stop(int signal, std::chrono::milliseconds patience = std::chrono::milliseconds(2000));

private:
    pid_t pid_ = -1;
};

// A PulseAudio of our own: a temporary runtime folder, a null sink, the native protocol and
// nothing else. Two sockets: the programs' (Server), and one for the test's own tools (the
// recorder, pactl), so that the server can be up for them before it is for the program under
// test. Stopped, and its folder removed, with the object.
class PrivatePulse {
public:
    static constexpr const char* kSink = "vork_music_test";
    PrivatePulse();
    // Starts the server and waits until it answers; false if it does not. Without `open` the
    // programs' socket is not there until Open. After Kill, starts it again on the same sockets.
    bool Start(bool open = true);
    // Opens the programs' socket; false if the server refused.
    bool Open();
    // Kills the server outright, as a crash or a kill -9 would; its clients see it gone.
    void Kill();
    // The value for PULSE_SERVER.
    std::string Server() const { return "unix:" + socket_; }
    // The same for the test's own tools.
    std::string ToolServer() const { return "unix:" + toolSocket_; }
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::string socket_;
    std::string toolSocket_;
    std::vector<std::string> env_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> anchor_; // goes before the server
};

// The output of a shell command, or empty.
std::string CommandOutput(const std::string& command);

} // namespace music::testing
