#pragma once

namespace pg {

class Environment;

// What runQtDesktop returns when neither window system can carry the wallpaper
// and none was asked for: it has said why, and the caller renders previews.
constexpr int kNoWindowSystem = -1;
// The exit status when the display the session names cannot be reached.
constexpr int kDisplayUnreachable = 2;

// Runs the program on the desktop until the menu's quit: one copy per user (a
// second launch says so and returns 0 without touching anything), on Wayland
// where the compositor offers layer-shell, otherwise on X11 (Xwayland included),
// the Qt event loop carrying the run loop, the desktop and the application on it.
// Returns the process exit code: 1 when the window system asked for cannot be had,
// kDisplayUnreachable when the one the session names does not answer.
// `environment` is the process's as main read it.
int runQtDesktop(int argc, char** argv, const Environment& environment);

}  // namespace pg
