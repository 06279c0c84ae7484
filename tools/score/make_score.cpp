// make-score: the race music, a 24-bar loop in A minor at 150 BPM, written out as f1.mid.
#include "tools/score/smf.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ticksPerQuarter = 480;
constexpr std::uint32_t ticksPerBar = 4 * ticksPerQuarter;
constexpr std::uint32_t beatsPerMinute = 150;
constexpr int bars = 24;

// Melodic parts, bars separated by "|", "//" starts a comment. A note is NAME:LENGTH with
// LENGTH 1, 2, 4, 8 or 16 (a whole note down to a sixteenth), a trailing "." dotting it;
// "R" is a rest and "A3+C4+E4" a chord. Every bar must add up to a whole note.
//
// Form: A (Am F G Em | Am F G E), B (C G F G | C G F E) lifting into the relative major,
// then A again with a new answer in bar 20 and a run up into the loop's restart.
constexpr std::string_view lead = R"(
// A
| E5:8 A5:8 E5:8 C6:4 B5:8 A5:8 E5:8      // Am
| F5:8 A5:8 C6:8 A5:4. G5:8 F5:8          // F
| G5:8 B5:8 D6:8 B5:4 A5:8 G5:8 D5:8      // G
| E5:4. G5:8 B5:2                         // Em
| E5:8 A5:8 E5:8 C6:4 B5:8 A5:8 E5:8      // Am
| F5:8 A5:8 C6:8 A5:4. G5:8 F5:8          // F
| G5:8 B5:8 D6:8 E6:4 D6:8 B5:8 G5:8      // G
| G#5:4. B5:8 E6:4 D6:8 B5:8              // E
// B
| G5:4. E5:8 C6:4 G5:4                    // C
| B5:4. G5:8 D6:4 B5:4                    // G
| A5:8 C6:8 A5:8 F5:8 A5:8 C6:8 F6:4      // F
| D6:2 C6:8 B5:8 A5:8 B5:8                // G
| G5:4. E5:8 C6:4 E6:4                    // C
| D6:4. B5:8 G5:4 B5:4                    // G
| C6:8 A5:8 F5:8 A5:8 C6:8 F6:8 E6:8 C6:8 // F
| B5:4 G#5:8 B5:8 E6:2                    // E
// A again
| E5:8 A5:8 E5:8 C6:4 B5:8 A5:8 E5:8      // Am
| F5:8 A5:8 C6:8 A5:4. G5:8 F5:8          // F
| G5:8 B5:8 D6:8 B5:4 A5:8 G5:8 D5:8      // G
| E5:8 G5:8 B5:8 E6:8 D6:8 B5:8 G5:8 B5:8 // Em
| E5:8 A5:8 E5:8 C6:4 B5:8 A5:8 E5:8      // Am
| F5:8 A5:8 C6:8 A5:4. G5:8 F5:8          // F
| G5:8 B5:8 D6:8 E6:4 D6:8 B5:8 G5:8      // G
| B5:8 G#5:8 E5:8 G#5:8 B5:8 D6:8 E6:4    // E
|)";

// Driving eighths on the root with an octave kick, the last note stepping into the next chord.
constexpr std::string_view bass = R"(
| A2:8 A2:8 A3:8 A2:8 A2:8 A3:8 A2:8 G2:8  // Am
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 A2:8  // F
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 F#2:8 // G
| E2:8 E2:8 E3:8 E2:8 E2:8 E3:8 E2:8 G2:8  // Em
| A2:8 A2:8 A3:8 A2:8 A2:8 A3:8 A2:8 G2:8  // Am
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 A2:8  // F
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 F#2:8 // G
| E2:8 E2:8 E3:8 E2:8 E2:8 E3:8 E2:8 G#2:8 // E
| C3:8 C3:8 C4:8 C3:8 C3:8 C4:8 C3:8 B2:8  // C
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 G2:8  // G
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 F#2:8 // F
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 B2:8  // G
| C3:8 C3:8 C4:8 C3:8 C3:8 C4:8 C3:8 B2:8  // C
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 G2:8  // G
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 F2:8  // F
| E2:8 E2:8 E3:8 E2:8 E2:8 E3:8 E2:8 G#2:8 // E
| A2:8 A2:8 A3:8 A2:8 A2:8 A3:8 A2:8 G2:8  // Am
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 A2:8  // F
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 F#2:8 // G
| E2:8 E2:8 E3:8 E2:8 E2:8 E3:8 E2:8 G2:8  // Em
| A2:8 A2:8 A3:8 A2:8 A2:8 A3:8 A2:8 G2:8  // Am
| F2:8 F2:8 F3:8 F2:8 F2:8 F3:8 F2:8 A2:8  // F
| G2:8 G2:8 G3:8 G2:8 G2:8 G3:8 G2:8 F#2:8 // G
| E2:8 E2:8 E3:8 E2:8 E2:8 E3:8 E2:8 G#2:8 // E
|)";

// Held chords under the lead, voiced close so each moves by step to the next.
constexpr std::string_view pad = R"(
| A3+C4+E4:1 | A3+C4+F4:1 | B3+D4+G4:1 | B3+E4+G4:1  // Am F G Em
| A3+C4+E4:1 | A3+C4+F4:1 | B3+D4+G4:1 | B3+E4+G#4:1 // Am F G E
| G3+C4+E4:1 | G3+B3+D4:1 | A3+C4+F4:1 | B3+D4+G4:1  // C G F G
| C4+E4+G4:1 | B3+D4+G4:1 | A3+C4+F4:1 | G#3+B3+E4:1 // C G F E
| A3+C4+E4:1 | A3+C4+F4:1 | B3+D4+G4:1 | B3+E4+G4:1  // Am F G Em
| A3+C4+E4:1 | A3+C4+F4:1 | B3+D4+G4:1 | B3+E4+G#4:1 // Am F G E
|)";

// Drum bars on a sixteenth grid: a General MIDI percussion key, then one mark a step,
// "X" accented, "x" normal, "o" soft, "." silent.
struct DrumLine {
    int key;
    std::string_view steps;
};

enum Drum {
    kick = 36,
    snare = 38,
    closedHat = 42,
    lowTom = 45,
    openHat = 46,
    midTom = 47,
    crash = 49,
    highTom = 50,
};

const std::map<std::string_view, std::vector<DrumLine>> drumBars = {
    // Rock beat: kick on one, the and of two and three; snare on two and four.
    {"rock",
     {
         {kick, "X.....x.X.x....."},
         {snare, "....X.......X..."},
         {closedHat, "X.x.X.x.X.x.X.x."},
     }},
    {"rock-crash",
     {
         {crash, "X..............."},
         {kick, "X.....x.X.x....."},
         {snare, "....X.......X..."},
         {closedHat, "..x.X.x.X.x.X.x."},
     }},
    {"rock-fill",
     {
         {kick, "X.....x.X.x....."},
         {snare, "....X.......XxxX"},
         {closedHat, "X.x.X.x.X.x....."},
     }},
    // The lift: four on the floor with open hats on the offbeats.
    {"drive",
     {
         {kick, "X...X...X...X..."},
         {snare, "....X.......X..."},
         {closedHat, "x...x...x...x..."},
         {openHat, "..x...x...x...x."},
     }},
    {"drive-crash",
     {
         {crash, "X..............."},
         {kick, "X...X...X...X..."},
         {snare, "....X.......X..."},
         {closedHat, "....x...x...x..."},
         {openHat, "..x...x...x...x."},
     }},
    {"drive-fill",
     {
         {kick, "X...X...X......."},
         {snare, "....X.....o.XxXX"},
         {closedHat, "x...x...x......."},
         {openHat, "..x...x........."},
     }},
    // Down the toms into the loop's restart.
    {"toms",
     {
         {kick, "X.....x.X......."},
         {snare, "....X.........XX"},
         {closedHat, "X.x.X.x........."},
         {highTom, "........XX......"},
         {midTom, "..........XX...."},
         {lowTom, "............XX.."},
     }},
};

constexpr std::string_view drums = R"(
rock-crash  rock  rock  rock  rock  rock  rock  rock-fill
drive-crash drive drive drive drive drive drive drive-fill
rock-crash  rock  rock  rock  rock  rock  rock  toms
)";

struct Note {
    std::uint32_t tick;
    std::uint32_t length;
    std::vector<int> keys; // empty for a rest
};

[[noreturn]] void fail(std::string_view part, int bar, const std::string& what) {
    throw std::runtime_error(std::string(part) + " bar " + std::to_string(bar) + ": " + what);
}

int parseKey(std::string_view name) {
    static const std::map<char, int> steps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                              {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.empty() || !steps.contains(name[0])) {
        throw std::runtime_error("bad note name '" + std::string(name) + "'");
    }
    int key = steps.at(name[0]);
    std::size_t pos = 1;
    if (pos < name.size() && (name[pos] == '#' || name[pos] == 'b')) {
        key += name[pos] == '#' ? 1 : -1;
        ++pos;
    }
    if (pos + 1 != name.size() || name[pos] < '0' || name[pos] > '9') {
        throw std::runtime_error("bad octave in '" + std::string(name) + "'");
    }
    return key + 12 * (name[pos] - '0' + 1); // C4 is key 60
}

std::uint32_t parseLength(std::string_view text) {
    const bool dotted = !text.empty() && text.back() == '.';
    if (dotted) {
        text.remove_suffix(1);
    }
    static const std::map<std::string_view, std::uint32_t> lengths = {{"1", ticksPerBar},
                                                                      {"2", ticksPerBar / 2},
                                                                      {"4", ticksPerBar / 4},
                                                                      {"8", ticksPerBar / 8},
                                                                      {"16", ticksPerBar / 16}};
    if (!lengths.contains(text)) {
        throw std::runtime_error("bad length '" + std::string(text) + "'");
    }
    const std::uint32_t ticks = lengths.at(text);
    return dotted ? ticks * 3 / 2 : ticks;
}

// Reads a melodic part into notes, checking that it has `bars` bars of a whole note each.
std::vector<Note> parsePart(std::string_view part, std::string_view text) {
    std::string cleaned;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        cleaned += line.substr(0, line.find("//")) + " ";
    }
    std::vector<Note> notes;
    std::istringstream tokens(cleaned);
    int bar = 0; // bars closed so far; the text opens with a "|"
    std::uint32_t tick = 0;
    for (std::string token; tokens >> token;) {
        if (token == "|") {
            if (bar > 0 && tick != static_cast<std::uint32_t>(bar) * ticksPerBar) {
                fail(part, bar, "does not add up to a whole note");
            }
            ++bar;
            continue;
        }
        if (bar == 0) {
            fail(part, 1, "notes before the first bar line");
        }
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos) {
            fail(part, bar, "no length in '" + token + "'");
        }
        Note note{tick, 0, {}};
        try {
            note.length = parseLength(std::string_view(token).substr(colon + 1));
            const std::string_view pitches = std::string_view(token).substr(0, colon);
            if (pitches != "R") {
                for (std::size_t start = 0; start <= pitches.size();) {
                    const std::size_t plus = std::min(pitches.find('+', start), pitches.size());
                    note.keys.push_back(parseKey(pitches.substr(start, plus - start)));
                    start = plus + 1;
                }
            }
        } catch (const std::runtime_error& e) {
            fail(part, bar, e.what());
        }
        tick += note.length;
        notes.push_back(note);
    }
    if (bar - 1 != bars || tick != bars * ticksPerBar) {
        fail(part, bar, "the part must have " + std::to_string(bars) + " closed bars");
    }
    return notes;
}

struct Voice {
    std::string_view name;
    int channel;
    int program; // General MIDI, counted from 0
    int volume;
    int reverb;
    int velocity;
    int gateEighths; // how much of each note sounds, in eighths of its length
};

score::Track melodicTrack(const Voice& voice, std::string_view text) {
    score::Track track;
    track.name(voice.name);
    track.program(0, voice.channel, voice.program);
    track.controller(0, voice.channel, 7, voice.volume);
    track.controller(0, voice.channel, 10, 64); // centre
    track.controller(0, voice.channel, 91, voice.reverb);
    for (const Note& note : parsePart(voice.name, text)) {
        // A little weight on the beat keeps the eighths from sounding mechanical.
        const bool onBeat = note.tick % ticksPerQuarter == 0;
        const int velocity = voice.velocity + (onBeat ? 8 : -4);
        const std::uint32_t length =
            note.length * static_cast<std::uint32_t>(voice.gateEighths) / 8;
        for (int key : note.keys) {
            track.note(note.tick, length, voice.channel, key, velocity);
        }
    }
    return track;
}

score::Track drumTrack() {
    constexpr int channel = 9; // General MIDI percussion
    constexpr std::uint32_t step = ticksPerBar / 16;
    score::Track track;
    track.name("Drums");
    track.program(0, channel, 0); // standard kit
    track.controller(0, channel, 7, 127);
    track.controller(0, channel, 91, 32);
    std::istringstream names{std::string(drums)};
    int bar = 0;
    for (std::string name; names >> name; ++bar) {
        const auto found = drumBars.find(name);
        if (found == drumBars.end()) {
            fail("Drums", bar + 1, "no drum bar named '" + name + "'");
        }
        for (const DrumLine& line : found->second) {
            if (line.steps.size() != 16) {
                fail("Drums", bar + 1, "a drum line must have 16 steps");
            }
            for (std::uint32_t i = 0; i < 16; ++i) {
                static const std::map<char, int> velocities = {
                    {'X', 118}, {'x', 90}, {'o', 62}, {'.', 0}};
                const auto v = velocities.find(line.steps[i]);
                if (v == velocities.end()) {
                    fail("Drums", bar + 1, "bad step mark");
                }
                if (v->second > 0) {
                    track.note(static_cast<std::uint32_t>(bar) * ticksPerBar + i * step, step,
                               channel, line.key, v->second);
                }
            }
        }
    }
    if (bar != bars) {
        fail("Drums", bar, "the part must have " + std::to_string(bars) + " bars");
    }
    return track;
}

std::vector<std::uint8_t> composeFile() {
    score::Track tempo;
    tempo.name("f1");
    tempo.timeSignature(0, 4, 2); // 4/4
    tempo.tempo(0, 60'000'000 / beatsPerMinute);

    std::vector<score::Track> tracks = {
        tempo,
        // Sawtooth lead, a shade short so repeated notes stay distinct.
        melodicTrack({"Lead", 0, 81, 70, 48, 100, 7}, lead),
        // Synth bass, clipped for punch.
        melodicTrack({"Bass", 1, 38, 110, 16, 100, 6}, bass),
        // Warm pad, held the full bar.
        melodicTrack({"Pad", 2, 89, 88, 72, 68, 8}, pad),
        drumTrack(),
    };
    return score::fileBytes(tracks, ticksPerQuarter, bars * ticksPerBar);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-score OUTPUT-FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const std::vector<std::uint8_t> bytes = composeFile();
        std::ofstream out(folder / "f1.mid", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write f1.mid");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-score: %s\n", e.what());
        return 1;
    }
    return 0;
}
