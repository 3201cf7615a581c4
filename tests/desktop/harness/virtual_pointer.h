#pragma once
#include <cstdint>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace pg::testing {

// A pointer device a test drives, on a wlroots compositor that has none of its own
// (sway's headless backend). Clients see the seat gain a pointer once it exists.
class VirtualPointer {
 public:
  // `socket`: the compositor's Wayland socket, a full path.
  explicit VirtualPointer(const std::string& socket);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  bool ok() const { return pointer_ != nullptr; }
  const std::string& error() const { return error_; }

  // To (x, y) in a layout `width` x `height` wide.
  bool moveTo(int x, int y, int width, int height);
  // Press and release; `button` a Linux input code (0x110 left, 0x111 right).
  bool click(uint32_t button);

 private:
  static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void onGlobalRemove(void*, wl_registry*, uint32_t) {}
  bool flush();
  static uint32_t now();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  std::string error_;
};

}  // namespace pg::testing
