#pragma once

namespace pg {

// Runs the program on the X11 desktop until the menu's quit: one copy per user
// (a second launch says so and returns 0 without touching anything), the Qt event
// loop carrying the run loop, the desktop and the application on it. Returns the
// process exit code; 1 when no X11 display can be opened.
int runQtDesktop(int argc, char** argv);

}  // namespace pg
