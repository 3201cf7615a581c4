#pragma once
#include <wayland-client.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/wayland/usable_area.h"
#include "desktop/wayland/wayland_connection.h"
#include "scenes/display.h"

struct zxdg_output_v1;
struct zwlr_output_power_v1;

namespace pg {

// One output of the compositor as a screen: its name and description, logical
// size and scale (xdg-output where offered), make and model, and whether it is
// powered off (output power management where offered). `changed` is announced
// after each complete update, once the first one has arrived.
class WaylandOutput {
 public:
  WaylandOutput(WaylandConnection& connection, const WaylandConnection::Global& global);
  ~WaylandOutput();
  WaylandOutput(const WaylandOutput&) = delete;
  WaylandOutput& operator=(const WaylandOutput&) = delete;

  std::function<void()> changed;
  std::function<void()> powerChanged;

  uint32_t globalName() const { return globalName_; }
  wl_output* output() const { return output_; }
  // Everything about it has been told once.
  bool ready() const { return ready_; }
  ScreenInfo info() const;
  // wl_output's integer scale: what a buffer must be drawn at without fractional scaling.
  int integerScale() const { return scale_; }
  bool poweredOff() const { return poweredOff_; }

 private:
  static const wl_output_listener kOutputListener;
  void done();

  WaylandConnection& connection_;
  uint32_t globalName_ = 0;
  wl_output* output_ = nullptr;
  zxdg_output_v1* xdgOutput_ = nullptr;
  zwlr_output_power_v1* power_ = nullptr;
  // Where the compositor has layer-shell: what the panels leave free.
  std::unique_ptr<UsableArea> usable_;
  std::string name_;
  std::string description_;
  std::string make_;
  std::string model_;
  int transform_ = 0;
  int modeWidth_ = 0;
  int modeHeight_ = 0;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
  int scale_ = 1;
  bool ready_ = false;
  bool poweredOff_ = false;
};

}  // namespace pg
