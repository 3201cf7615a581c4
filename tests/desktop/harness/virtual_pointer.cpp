/*
 * Drives a mouse pointer through the compositor's virtual pointer protocol over a Wayland
 * connection of its own. The constructor binds the seat and the manager, then creates the device;
 * moves and clicks are sent as requests and confirmed by a roundtrip. A null pointer_ marks the
 * object unusable, and later calls then return false.
 */
#include "desktop/harness/virtual_pointer.h"

#include <wayland-client.h>

#include <time.h>

#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace pg::testing {

VirtualPointer::VirtualPointer(const std::string& socket) {
  display_ = wl_display_connect(socket.c_str());
  if (!display_) {
    error_ = "cannot connect to " + socket;
    return;
  }
  registry_ = wl_display_get_registry(display_);
  // Static because libwayland keeps the address of the listener, not a copy.
  static const wl_registry_listener listener = {&VirtualPointer::onGlobal,
                                                &VirtualPointer::onGlobalRemove};
  wl_registry_add_listener(registry_, &listener, this);
  // onGlobal() runs during this roundtrip, so seat_ and manager_ are filled in when it returns.
  wl_display_roundtrip(display_);
  if (!manager_ || !seat_) {
    error_ = "the compositor offers no virtual pointers";
    return;
  }
  pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
  // Creating the pointer brings no reply; a refusal shows only as a connection error here.
  if (wl_display_roundtrip(display_) < 0) {
    error_ = "the compositor refused a virtual pointer";
    pointer_ = nullptr;
  }
}

VirtualPointer::~VirtualPointer() {
  if (!display_) return;
  if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
  if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  // Sends the queued destroy requests, which disconnecting alone would not do.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

// Keeps the first seat announced and binds both interfaces at version 1.
void VirtualPointer::onGlobal(void* data, wl_registry* registry, uint32_t name,
                              const char* interface, uint32_t) {
  auto& self = *static_cast<VirtualPointer*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self.seat_)
    self.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    self.manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

uint32_t VirtualPointer::now() {
  // Clients compare event times with each other (a menu ignores the release of
  // the click that opened it for a while): the real clock, as devices give.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Milliseconds: 12 s and 345678901 ns give 12345. The 32-bit value wraps after about 49.7 days.
  return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

bool VirtualPointer::flush() {
  if (wl_display_roundtrip(display_) >= 0) return true;
  error_ = "the compositor ended the connection";
  pointer_ = nullptr;
  return false;
}

bool VirtualPointer::moveTo(int x, int y, int width, int height) {
  if (!pointer_) return false;
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), uint32_t(x), uint32_t(y),
                                          uint32_t(width), uint32_t(height));
  // A frame closes a group of events that clients should take together.
  zwlr_virtual_pointer_v1_frame(pointer_);
  return flush();
}

bool VirtualPointer::click(uint32_t button) {
  if (!pointer_) return false;
  const uint32_t pressed = now();
  zwlr_virtual_pointer_v1_button(pointer_, pressed, button, WL_POINTER_BUTTON_STATE_PRESSED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  // The release is stamped one millisecond later, so it follows the press without a real pause.
  zwlr_virtual_pointer_v1_button(pointer_, pressed + 1, button, WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  return flush();
}

}  // namespace pg::testing
