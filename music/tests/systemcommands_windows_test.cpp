// winmm's command-string interface as the game uses it: nothing thrown, nothing printed, and
// failures answered where the game expects them.
#include "music/commandtext.h"
#include "music/systemcommands.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <io.h>
#include <iterator>
#include <string>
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

    // Sends the commands in order, quietly, and hands back their answers.
    std::vector<int> SendAll(CommandLayer& layer, const std::vector<std::string_view>& commands) {
        std::vector<int> results;
        const std::string output =
            Captured(folder_.parent_path() / (folder_.filename().string() + ".out"), [&] {
                for (const std::string_view command : commands) {
                    results.push_back(layer.Send(command));
                }
            });
        EXPECT_EQ(output, "") << "the commands printed";
        return results;
    }

    fs::path previous_;
    fs::path folder_;
};

TEST_F(SystemCommands, WithoutTheFileOpenFailsAndTheClosedAliasRefusesTheRest) {
    const auto layer = MakeSystemCommandLayer();
    const std::vector<int> results = SendAll(*layer, {kOpenCommand, kPlayCommand, kStopCommand,
                                                      kCloseCommand, kStopCommand, kCloseCommand});
    ASSERT_EQ(results.size(), 6u);
    EXPECT_NE(results[0], 0) << "open of a missing f1.mid";
    // Which error a closed alias gives differs (Wine: MCIERR_EXTENSION_NOT_FOUND); that it fails
    // does not.
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_NE(results[i], 0) << "command " << i << " on the closed alias";
    }
    RecordProperty("open_without_file", results[0]);
    RecordProperty("play_on_closed_alias", results[1]);
}

TEST_F(SystemCommands, WithTheFileTheAliasOpensOnceWhereThereIsASequencer) {
    fs::copy_file(OwnDirectory() / "test-data" / "f1.mid", folder_ / "f1.mid");
    const auto layer = MakeSystemCommandLayer();
    const int open = SendAll(*layer, {kOpenCommand}).front();
    RecordProperty("open_with_file", open);
    if (open != 0) {
        // No MIDI device (as under Wine without one): the alias never opened, so the rest fail.
        const std::vector<int> rest = SendAll(*layer, {kPlayCommand, kStopCommand, kCloseCommand});
        for (const int result : rest) {
            EXPECT_NE(result, 0) << "a command on the alias that never opened";
        }
        return;
    }
    const std::vector<int> results =
        SendAll(*layer, {kPlayCommand, kOpenCommand, kPlayCommand, kStopCommand, kCloseCommand,
                         kStopCommand, kCloseCommand, kOpenCommand, kCloseCommand});
    for (std::size_t i = 0; i < results.size(); ++i) {
        RecordProperty("result_" + std::to_string(i), results[i]);
    }
    EXPECT_EQ(results[0], 0) << "play";
    EXPECT_NE(results[1], 0) << "open on the open alias";
    EXPECT_EQ(results[2], 0) << "play again goes on";
    EXPECT_EQ(results[3], 0) << "stop";
    EXPECT_EQ(results[4], 0) << "close";
    EXPECT_NE(results[5], 0) << "second stop";
    EXPECT_NE(results[6], 0) << "second close";
    EXPECT_EQ(results[7], 0) << "open after close";
    EXPECT_EQ(results[8], 0) << "close again";
}

} // namespace
} // namespace music
