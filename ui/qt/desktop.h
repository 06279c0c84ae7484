// What the game asks of the desktop beyond Qt's own window handling: windows that keep their
// described size and a title that every window manager and tool reads right.
#pragma once

class QWidget;

namespace ui::desktop {

// First thing in main(), before the QApplication: on a Wayland session that also offers
// Xwayland the program runs through X11, where a window may place itself (the race window
// centres itself), unless the user chose a platform (QT_QPA_PLATFORM or -platform).
void PreferX11Placement(int argc, char** argv);

// In a window's constructor: the window refuses the window manager's fullscreen and maximise
// (it stays at its size and place), and on X11 its WM_NAME and WM_ICON_NAME carry the title as
// COMPOUND_TEXT, whatever the locale.
void KeepAsDescribed(QWidget* window);

// Sends the server what was asked of it so far. After a show: the toolkit would send the map
// only when its event loop next waits, after whatever work comes first.
void SendNow();

} // namespace ui::desktop
