#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/x11/covered_screens.h"

namespace pg {

// An xcb reply, freed when it goes.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbReply<T> ownReply(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

// Plain X11 requests on Qt's xcb connection: atoms, EWMH properties of the root
// and of client windows, and what the window manager supports.
class X11Connection {
 public:
  X11Connection(xcb_connection_t* connection, xcb_window_t root);

  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return root_; }

  xcb_atom_t atom(const char* name);

  // A 32-bit property (CARDINAL, ATOM, WINDOW lists); empty when absent.
  std::vector<uint32_t> property32(xcb_window_t window, const char* name);
  void setAtoms(xcb_window_t window, const char* property, const std::vector<const char*>& atoms);
  void setCardinal(xcb_window_t window, const char* property, uint32_t value);

  // The window the running EWMH window manager names as its check window, or 0
  // when none runs. A new value means the window manager was restarted or replaced.
  xcb_window_t wmCheckWindow();

  // Adds `mask` to what this client listens to on `window`, keeping the rest.
  void addEventMask(xcb_window_t window, uint32_t mask);

  // The root's children, bottom first.
  std::vector<xcb_window_t> rootChildren();
  // Root-pixel rectangles of what lies above `topLevel` among `children` (the
  // root's, bottom first) and hides what is under it: mapped input-output windows
  // without an alpha channel, or with one while no compositing manager runs. Frames
  // are the root's children, so they count whole.
  std::vector<PixelRect> opaqueWindowsAbove(xcb_window_t topLevel,
                                            const std::vector<xcb_window_t>& children);
  // Whether `window` (of depth 32, `width` by `height`) is painted opaque all over,
  // as some desktops paint their picture into a window with an alpha channel: a few
  // pixels spread over it are read back.
  bool paintedOpaque(xcb_window_t window, int width, int height);
  // Whether a compositing manager owns the screen (_NET_WM_CM_Sn): then windows
  // with an alpha channel show what lies below them.
  bool compositingManagerRunning();

  // Puts `window` below every sibling.
  void lower(xcb_window_t window);
  void flush();

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
  int screenNumber_ = 0;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace pg
