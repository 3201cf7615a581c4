#pragma once

namespace pg {

// An X connection of the wallpaper's own for EGL, beside Qt's. Each buffer swap of
// a software driver sends the whole frame to the X server; on Qt's connection the
// menu's and the prompt's requests would queue behind it, and a slow frame would
// hold the lock both threads take to write. The server takes its clients in turn.
// Null (logged) when the display cannot be opened; the caller then shares Qt's.
// Kept open for the life of the process, as the GL context made on it is.
void* openRenderDisplay(const char* name);  // null: $DISPLAY, as Qt took it

}  // namespace pg
