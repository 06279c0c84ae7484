// A stand-in for the race window that remembers every call in order and scripts the draws.
#pragma once

#include "race/racehost.h"

#include <deque>
#include <string>
#include <vector>

namespace race::testing {

class RecordingHost : public RaceHost {
public:
    // Every call, in order: "open", "play", "stop", "close", "reseed", "draw", "unload",
    // "show", "Label1=12", "Label3=7".
    std::vector<std::string> calls;
    // Draws handed out in order; once empty, every draw gives `fallbackDraw`.
    std::deque<float> draws;
    float fallbackDraw = 0.5f;
    // Set by the unload that ends the race.
    bool raceOver = false;

    void SetReadout(Readout label, std::string_view text) override {
        calls.push_back((label == Readout::Label1 ? "Label1=" : "Label3=") + std::string(text));
    }
    void Reseed() override { calls.emplace_back("reseed"); }
    float Draw() override {
        calls.emplace_back("draw");
        if (draws.empty()) {
            return fallbackDraw;
        }
        const float r = draws.front();
        draws.pop_front();
        return r;
    }
    void MusicOpen() override { calls.emplace_back("open"); }
    void MusicPlay() override { calls.emplace_back("play"); }
    void MusicStop() override { calls.emplace_back("stop"); }
    void MusicClose() override { calls.emplace_back("close"); }
    void UnloadRaceWindow() override {
        calls.emplace_back("unload");
        raceOver = true;
    }
    void ShowResultsWindow() override { calls.emplace_back("show"); }

    void Clear() { calls.clear(); }
};

} // namespace race::testing
