// What the windows' handlers ask of the program: load, show and unload a window, end at once.
#pragma once

#include "ui/windowsystem.h"

namespace ui {

// Implemented by Program alone; the forms see only this, so that neither includes the other.
class Lifecycle {
public:
    virtual void Show(Window window) = 0;    // loads the window first where it is not loaded
    virtual void Unload(Window window) = 0;  // its unload handler, then it is destroyed
    virtual void EndProgram(int status) = 0; // at once: no handler runs after this one
    virtual bool IsLoaded(Window window) const = 0;

protected:
    ~Lifecycle() = default;
};

} // namespace ui
