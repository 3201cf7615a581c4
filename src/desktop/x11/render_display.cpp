/*
 * Opens one more Xlib connection; a failure is logged with the requested name, left empty for
 * null.
 */
#include "desktop/x11/render_display.h"

#include <X11/Xlib.h>

#include <string>

#include "platform/log/log.h"

namespace pg {

void* openRenderDisplay(const char* name) {
  ::Display* display = XOpenDisplay(name);
  if (!display)
    log(std::string("desktop: no second X connection to \"") + (name ? name : "") +
        "\"; the wallpaper shares the menu's");
  return display;
}

}  // namespace pg
