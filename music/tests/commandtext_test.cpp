// Which texts are commands, and that the channel sends exactly the game's four.
#include "music/commandtext.h"
#include "music/musicchannel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace music {
namespace {

TEST(ParseCommand, KnowsExactlyTheFourTexts) {
    struct Case {
        std::string text;
        std::optional<Command> expected;
    };
    // Matching is exact: case, a doubled, leading or trailing space, or another alias, file or
    // device type each give nullopt. The entry with an explicit length of 14 is the 13 characters
    // of "play mididata" plus a NUL; without the length the string would end before the NUL and
    // equal the valid command.
    const std::vector<Case> cases = {
        {"open f1.mid type sequencer alias mididata", Command::Open},
        {"play mididata", Command::Play},
        {"stop mididata", Command::Stop},
        {"close mididata", Command::Close},
        {"", std::nullopt},
        {"play", std::nullopt},
        {"PLAY mididata", std::nullopt},
        {"play mididata ", std::nullopt},
        {" play mididata", std::nullopt},
        {"play  mididata", std::nullopt},
        {"play other", std::nullopt},
        {"pause mididata", std::nullopt},
        {std::string("play mididata\0", 14), std::nullopt},
        {"open f1.mid type sequencer alias other", std::nullopt},
        {"open f2.mid type sequencer alias mididata", std::nullopt},
        {"open f1.mid alias mididata", std::nullopt},
        {"open f1.mid type waveaudio alias mididata", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes make stray spaces at either end visible in a failure message.
        EXPECT_EQ(ParseCommand(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Stands in for the real layer: logs each text in order and answers with whatever result the test
// last set.
class RecordingLayer : public CommandLayer {
public:
    std::vector<std::string> sent;
    int result = 0;
    int Send(std::string_view command) override {
        // Copied into an owned string, as the view need not outlive the call.
        sent.emplace_back(command);
        return result;
    }
};

TEST(MusicChannel, SendsTheFixedTextsAndHandsBackTheResult) {
    RecordingLayer layer;
    MusicChannel channel(layer);
    // Differing results show that each answer is passed through; 7 from Open does not keep the
    // later commands from being sent.
    layer.result = 7;
    EXPECT_EQ(channel.Open(), 7);
    layer.result = 0;
    EXPECT_EQ(channel.Play(), 0);
    layer.result = 3;
    EXPECT_EQ(channel.Stop(), 3);
    EXPECT_EQ(channel.Close(), 3);
    // Comparing the whole list also catches extra, missing or reordered commands.
    EXPECT_EQ(layer.sent,
              (std::vector<std::string>{"open f1.mid type sequencer alias mididata",
                                        "play mididata", "stop mididata", "close mididata"}));
}

} // namespace
} // namespace music
