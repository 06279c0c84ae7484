// The alias's life and each command's answer, without any sound.
#include "music/aliasrules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace music {
namespace {

// Feeds commands to AliasRules and compares each answer's result, and whether it leaves work, with
// what the alias's state calls for. A table of command sequences covers the ordinary life of the
// alias. Two further tests follow the value that ties work to its open, and use it to report
// failed opens, one of them late.
struct Step {
    Command command;
    int result;
    bool work; // leaves work for the player
};

// Used only to make failure messages readable.
std::string Name(Command c) {
    switch (c) {
    case Command::Open:
        return "open";
    case Command::Play:
        return "play";
    case Command::Stop:
        return "stop";
    case Command::Close:
        return "close";
    }
    return "?";
}

TEST(AliasRules, AnswerEachCommandAsTheAliasStands) {
    using enum Command;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"closed at start: only open goes",
         {{Play, kAliasNotOpen, false},
          {Stop, kAliasNotOpen, false},
          {Close, kAliasNotOpen, false},
          {Open, 0, true}}},
        {"open on an open alias fails; every tick's play after the first leaves nothing",
         {{Open, 0, true},
          {Play, 0, true},
          {Open, kAliasInUse, false},
          {Play, 0, false},
          {Open, kAliasInUse, false},
          {Play, 0, false}}},
        {"a play after a stop goes out again",
         {{Open, 0, true}, {Play, 0, true}, {Stop, 0, true}, {Play, 0, true}, {Play, 0, false}}},
        {"close frees the alias, and the pair at the end of the race goes twice",
         {{Open, 0, true},
          {Play, 0, true},
          {Stop, 0, true},
          {Close, 0, true},
          {Stop, kAliasNotOpen, false},
          {Close, kAliasNotOpen, false},
          {Open, 0, true},
          {Play, 0, true}}},
    };
    for (const Case& c : cases) {
        // Fresh rules for each case, while the steps within a case build on one another: the same
        // play leaves work after an open and none when repeated.
        AliasRules rules;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const auto answer = rules.Take(step.command);
            EXPECT_EQ(answer.result, step.result)
                << c.name << ", step " << i << " (" << Name(step.command) << ")";
            EXPECT_EQ(answer.work.has_value(), step.work)
                << c.name << ", step " << i << " (" << Name(step.command) << ")";
            // An EXPECT does not end the test, so a missing work must not be dereferenced here.
            if (answer.work) {
                EXPECT_EQ(answer.work->command, step.command);
            }
        }
    }
}

TEST(AliasRules, WorkCarriesTheOpenItBelongsTo) {
    AliasRules rules;
    const auto first = rules.Take(Command::Open).work->open;
    // Play and close name the open they follow, and the open after that close gets a different
    // value. Without this a late failure could not be matched to its open.
    EXPECT_EQ(rules.Take(Command::Play).work->open, first);
    EXPECT_EQ(rules.Take(Command::Close).work->open, first);
    const auto second = rules.Take(Command::Open).work->open;
    EXPECT_NE(second, first);
    EXPECT_EQ(rules.Take(Command::Stop).work->open, second);
}

TEST(AliasRules, AFailedOpenFreesTheAliasUnlessANewerOpenHoldsIt) {
    AliasRules rules;
    const auto failing = rules.Take(Command::Open).work->open;
    // Reports the failure of the open that still holds the alias, so the alias must be closed and
    // the next open accepted.
    rules.OpenFailed(failing);
    EXPECT_FALSE(rules.Open());
    EXPECT_EQ(rules.Take(Command::Open).result, 0) << "the next open tries again";

    // A failing open, its close and a good open, all before the player took up the first.
    AliasRules late;
    const auto old = late.Take(Command::Open).work->open;
    late.Take(Command::Close);
    late.Take(Command::Open);
    // By now the alias belongs to the second open. The report names the first, so it must change
    // nothing, and another open is still refused as in use.
    late.OpenFailed(old);
    EXPECT_TRUE(late.Open());
    EXPECT_EQ(late.Take(Command::Open).result, kAliasInUse);
}

} // namespace
} // namespace music
