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
  // Whether that window manager lists _NET_WM_WINDOW_TYPE_DESKTOP as supported.
  bool wmSupportsDesktopWindows();
  // Whether a window manager runs and lists the atom `name` in _NET_SUPPORTED.
  bool wmSupports(const char* name);

  // Adds `mask` to what this client listens to on `window`, keeping the rest.
  void addEventMask(xcb_window_t window, uint32_t mask);

  // Root-pixel rectangles (frames included) of the client windows that are mapped,
  // on the current workspace, not minimized and not desktop windows themselves,
  // from _NET_CLIENT_LIST_STACKING; `exclude` are our own windows.
  std::vector<PixelRect> clientWindowRects(const std::unordered_set<xcb_window_t>& exclude);

  // Puts `window` below every sibling.
  void lower(xcb_window_t window);
  void flush();

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace pg
