#pragma once
#include <optional>
#include <string>
#include <vector>

#include "desktop/harness/sway_session.h"
#include "platform/image/image.h"

// What the Wayland tests share: the Qt event loop waitUntil runs, one sway session
// at a time, windows found in sway's tree, pictures read back and measured.
namespace pg::testing {

void ensureQtApp();

// The session for a test: the one the last test left when it fits (as many outputs
// at the start, still running, not changed since), else a new one. Null when
// sway, grim or foot is missing (see SwaySession::missingPrograms).
SwaySession* sharedSway(int outputs = 1);
// The next test gets a session of its own: this one was changed (an output added,
// the compositor stopped). It stays until then.
void discardSway();

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// A toplevel in sway's tree, found by its app id.
struct SwayWindow {
  Rect rect;  // in layout coordinates, with its decorations
  bool fullscreen = false;
  bool visible = false;
  std::string output;
  std::string title;
  int width = 0, height = 0;  // the client's own size (its surface's geometry)
};
std::optional<SwayWindow> findWindow(SwaySession& session, const std::string& appId);
// Every toplevel with that app id, in the tree's order.
std::vector<SwayWindow> findWindows(SwaySession& session, const std::string& appId);

// Mean colour (0..255) and the spread of brightness (standard deviation) of a
// picture, or of the part of it outside `except`.
struct PictureStats {
  double r = 0, g = 0, b = 0, spread = 0;
  size_t pixels = 0;
};
PictureStats measure(const Image& image, std::optional<Rect> except = std::nullopt);
// The aurora: green over the dark sky and the lake, far from a plain background.
bool looksLikeAurora(const PictureStats& s);
std::string describe(const PictureStats& s);

// One output (all when empty) saved as tests/desktop/wayland/NAME.png in the build
// folder, for a person to look at, and read back; none when grim failed.
std::optional<Image> shoot(SwaySession& session, const std::string& output,
                           const std::string& name);

}  // namespace pg::testing
