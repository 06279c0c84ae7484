// The game's start on Qt, written once for the program and for the benchmark that times it.
#pragma once

#include <functional>

namespace ui {

class Program;

// Starts the toolkit, the music and the flow as the program does, and runs the event loop;
// returns the exit status. `started`, when given, is called once the flow has started and
// before the loop runs (the hand-over benchmark arranges its race's end there).
int RunGame(int argc, char** argv, const std::function<void(Program&)>& started = {});

} // namespace ui
