// winmm's command-string interface as the game uses it: nothing thrown, nothing printed, the
// alias's rules answered at once, and the commands going to winmm in order off the caller's
// thread.
#include "music/commandtext.h"
#include "music/systemcommands_windows.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <io.h>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace music {
namespace {

namespace fs = std::filesystem;

fs::path OwnDirectory() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return fs::path(path.data()).parent_path();
}

// Runs `work` with standard output and standard error going to a file, and returns what came.
std::string Captured(const fs::path& file, const std::function<void()>& work) {
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* sink = _wfopen(file.c_str(), L"wb");
    if (sink == nullptr) {
        ADD_FAILURE() << "cannot write " << file;
        return {};
    }
    const int savedOut = _dup(1);
    const int savedErr = _dup(2);
    _dup2(_fileno(sink), 1); // also points the process's standard handles at the file
    _dup2(_fileno(sink), 2);
    work();
    std::fflush(stdout);
    std::fflush(stderr);
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    _close(savedOut);
    _close(savedErr);
    std::fclose(sink);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test in a fresh, empty current directory: the game opens "f1.mid" from there.
class SystemCommands : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::temp_directory_path() /
                  ("vork-mci-" + name + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    // Sends the commands in order and waits for them to have gone to winmm, quietly; hands back
    // their answers.
    std::vector<int> SendAll(MciCommandLayer& layer,
                             const std::vector<std::string_view>& commands) {
        std::vector<int> results;
        const std::string output =
            Captured(folder_.parent_path() / (folder_.filename().string() + ".out"), [&] {
                for (const std::string_view command : commands) {
                    results.push_back(layer.Send(command));
                }
                layer.WaitUntilSent();
            });
        EXPECT_EQ(output, "") << "the commands printed";
        return results;
    }

    fs::path previous_;
    fs::path folder_;
};

// winmm's own answers, as the layer's thread got them, in order.
struct Answered {
    std::mutex mutex;
    std::vector<std::pair<std::string, unsigned>> answers;

    MciSend Around(MciSend send) {
        return [this, send = std::move(send)](const char* command) {
            const unsigned result = send(command);
            std::lock_guard lock(mutex);
            answers.emplace_back(command, result);
            return result;
        };
    }
};

TEST_F(SystemCommands, WithoutTheFileWinmmRefusesTheOpenAndTheAliasIsClosedAgain) {
    Answered winmm;
    MciCommandLayer layer(winmm.Around(WinmmSend()));
    std::vector<int> results = SendAll(layer, {kOpenCommand});
    const std::vector<int> rest =
        SendAll(layer, {kPlayCommand, kStopCommand, kCloseCommand, kOpenCommand});
    results.insert(results.end(), rest.begin(), rest.end());
    EXPECT_EQ(results, (std::vector<int>{0, kAliasNotOpen, kAliasNotOpen, kAliasNotOpen, 0}))
        << "open is answered at once; once winmm refused it the alias is closed, and a later "
           "open tries again";
    ASSERT_EQ(winmm.answers.size(), 2u);
    for (const auto& [command, result] : winmm.answers) {
        EXPECT_EQ(command, kOpenCommand);
        EXPECT_NE(result, 0u) << "winmm's open of a missing f1.mid";
    }
    RecordProperty("open_without_file", static_cast<int>(winmm.answers[0].second));
}

TEST_F(SystemCommands, WithTheFileTheAliasOpensOnceWhereThereIsASequencer) {
    fs::copy_file(OwnDirectory() / "test-data" / "f1.mid", folder_ / "f1.mid");
    Answered winmm;
    MciCommandLayer layer(winmm.Around(WinmmSend()));
    SendAll(layer, {kOpenCommand});
    const unsigned open = winmm.answers.at(0).second;
    RecordProperty("open_with_file", static_cast<int>(open));
    const std::vector<int> results =
        SendAll(layer, {kPlayCommand, kOpenCommand, kPlayCommand, kStopCommand, kCloseCommand,
                        kStopCommand, kCloseCommand, kOpenCommand, kCloseCommand});
    if (open != 0) {
        // No MIDI device (as under Wine without one): the alias never opened, so the rest fail.
        for (const int result : results) {
            EXPECT_NE(result, 0) << "a command on the alias that never opened";
        }
        return;
    }
    EXPECT_EQ(results,
              (std::vector<int>{0, kAliasInUse, 0, 0, 0, kAliasNotOpen, kAliasNotOpen, 0, 0}));
    // What went to winmm: no second open or play while the piece goes on, no command to a closed
    // alias; and winmm took each.
    const std::vector<std::string_view> sent = {kOpenCommand,  kPlayCommand, kStopCommand,
                                                kCloseCommand, kOpenCommand, kCloseCommand};
    ASSERT_EQ(winmm.answers.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(winmm.answers[i].first, sent[i]) << "command " << i;
        EXPECT_EQ(winmm.answers[i].second, 0u) << "winmm's answer to " << sent[i];
    }
}

// A winmm of our own: records what it is sent, and on which thread; an open may be held until
// the test lets it go, as winmm holds it while it reads a large file.
class HeldWinmm {
public:
    MciSend Send() {
        return [this](const char* command) {
            std::unique_lock lock(mutex_);
            sent_.emplace_back(command);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
            if (std::string_view(command) == kOpenCommand) {
                changed_.wait(lock, [this] { return !holdOpen_; });
                return openResult_;
            }
            return 0u;
        };
    }
    void HoldOpen() { holdOpen_ = true; }
    void RefuseOpen() { openResult_ = 275; } // MCIERR_FILE_NOT_FOUND
    void ReleaseOpen() {
        std::lock_guard lock(mutex_);
        holdOpen_ = false;
        changed_.notify_all();
    }
    // Waits for winmm to be inside the n-th command.
    void WaitForCommands(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_.size() >= count; });
    }
    std::vector<std::string> Sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> sent_;
    std::vector<std::thread::id> threads_;
    bool holdOpen_ = false;
    unsigned openResult_ = 0;
};

// A race's commands: open and play every tick, the end's two pairs of stop and close.
TEST(MciCommands, GoToWinmmInTheirOrderOnAThreadOfTheirOwnWhileAnOpenHoldsIt) {
    HeldWinmm winmm;
    winmm.HoldOpen();
    MciCommandLayer layer(winmm.Send());
    std::vector<int> results;
    for (int tick = 0; tick < 3; ++tick) {
        results.push_back(layer.Send(kOpenCommand));
        results.push_back(layer.Send(kPlayCommand));
    }
    winmm.WaitForCommands(1); // inside the open, which it holds: every answer came without it
    for (const std::string_view command :
         {kStopCommand, kCloseCommand, kStopCommand, kCloseCommand, kOpenCommand}) {
        results.push_back(layer.Send(command));
    }
    EXPECT_EQ(winmm.Sent(), std::vector<std::string>{std::string(kOpenCommand)})
        << "the rest waits for the open";
    winmm.ReleaseOpen();
    layer.WaitUntilSent();

    EXPECT_EQ(results, (std::vector<int>{0, 0, kAliasInUse, 0, kAliasInUse, 0, 0, 0, kAliasNotOpen,
                                         kAliasNotOpen, 0}));
    const std::vector<std::string> sent({std::string(kOpenCommand), std::string(kPlayCommand),
                                         std::string(kStopCommand), std::string(kCloseCommand),
                                         std::string(kOpenCommand)});
    EXPECT_EQ(winmm.Sent(), sent);
    for (const std::thread::id thread : winmm.Threads()) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "winmm called on the caller's thread";
    }
}

TEST(MciCommands, AnOpenWinmmRefusedLeavesTheAliasClosedForTheNextOpen) {
    HeldWinmm winmm;
    winmm.RefuseOpen();
    MciCommandLayer layer(winmm.Send());
    EXPECT_EQ(layer.Send(kOpenCommand), 0);
    layer.WaitUntilSent();
    EXPECT_EQ(layer.Send(kPlayCommand), kAliasNotOpen);
    EXPECT_EQ(layer.Send(kOpenCommand), 0) << "tried again";
    EXPECT_EQ(layer.Send("open f1.mid"), kUnrecognisedCommand);
    layer.WaitUntilSent();
    EXPECT_EQ(winmm.Sent(),
              (std::vector<std::string>{std::string(kOpenCommand), std::string(kOpenCommand)}));
}

TEST(MciCommands, TheEndLetsTheLastStopAndCloseGoOut) {
    HeldWinmm winmm;
    {
        MciCommandLayer layer(winmm.Send());
        for (const std::string_view command :
             {kOpenCommand, kPlayCommand, kStopCommand, kCloseCommand}) {
            layer.Send(command);
        }
    }
    EXPECT_EQ(winmm.Sent(),
              (std::vector<std::string>{std::string(kOpenCommand), std::string(kPlayCommand),
                                        std::string(kStopCommand), std::string(kCloseCommand)}));
}

} // namespace
} // namespace music
