/*
 * Collects what the compositor tells about one output and presents it as a ScreenInfo. Events only
 * fill fields; `done` marks the output ready once a mode is known and calls `changed`, so the
 * owner does not see a half-told update. Logical size, power state and usable area come from
 * optional protocols, each used only when the connection has it. `info` computes its answer afresh
 * from the fields at each call.
 */
#include "desktop/wayland/wayland_output.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "wlr-output-power-management-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace pg {
namespace {
// The band a panel takes at the top is not told on Wayland; keep a tray icon's height.
constexpr double kTopBand = 22;

WaylandOutput* self(void* data) {
  return static_cast<WaylandOutput*>(data);
}
}  // namespace

// The entries are matched to events by position, so their order must stay that of the protocol.
const wl_output_listener WaylandOutput::kOutputListener = {
    // geometry
    [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char* make,
       const char* model, int32_t transform) {
      auto* o = self(data);
      o->make_ = make ? make : "";
      o->model_ = model ? model : "";
      o->transform_ = transform;
    },
    // mode
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
      // A compositor may list other modes as well; only the current one gives the size.
      if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
      self(data)->modeWidth_ = width;
      self(data)->modeHeight_ = height;
    },
    // done
    [](void* data, wl_output*) { self(data)->done(); },
    // scale
    [](void* data, wl_output*, int32_t factor) { self(data)->scale_ = std::max(1, factor); },
    // name (version 4)
    [](void* data, wl_output*, const char* name) {
      // Fills the name only if it is empty, while the xdg-output name below always overwrites, so
      // that one wins whichever arrives first.
      if (self(data)->name_.empty() && name) self(data)->name_ = name;
    },
    // description (version 4)
    [](void* data, wl_output*, const char* description) {
      if (description) self(data)->description_ = description;
    },
};

WaylandOutput::WaylandOutput(WaylandConnection& connection, const WaylandConnection::Global& global)
    : connection_(connection), globalName_(global.name) {
  output_ = static_cast<wl_output*>(connection.bind(global, &wl_output_interface, 4));
  // `this` is handed to the listeners as a raw pointer, so the object must stay at its address
  // until its proxies are destroyed.
  wl_output_add_listener(output_, &kOutputListener, this);
  if (connection.outputManager()) {
    static const zxdg_output_v1_listener listener = {
        // logical_position
        [](void*, zxdg_output_v1*, int32_t, int32_t) {},
        // logical_size
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
          self(data)->logicalWidth_ = width;
          self(data)->logicalHeight_ = height;
        },
        // done (before version 3; from 3 on wl_output.done ends the update)
        [](void* data, zxdg_output_v1* o) {
          // From version 3 on, acting here as well would announce the same update twice.
          if (zxdg_output_v1_get_version(o) < 3) self(data)->done();
        },
        // name: the connector, as the compositor's own configuration names it
        [](void* data, zxdg_output_v1*, const char* name) {
          if (name) self(data)->name_ = name;
        },
        // description
        [](void* data, zxdg_output_v1*, const char* description) {
          if (description) self(data)->description_ = description;
        },
    };
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(connection.outputManager(), output_);
    zxdg_output_v1_add_listener(xdgOutput_, &listener, this);
  }
  if (connection.outputPower()) {
    static const zwlr_output_power_v1_listener listener = {
        // mode
        [](void* data, zwlr_output_power_v1*, uint32_t mode) {
          auto* o = self(data);
          const bool off = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
          // The first report of "on" matches the initial assumption and stays silent, as do
          // repeats.
          if (off == o->poweredOff_) return;
          o->poweredOff_ = off;
          if (o->powerChanged) o->powerChanged();
        },
        // failed: no power control here (another client has it, say); it counts as on
        [](void* data, zwlr_output_power_v1* power) {
          auto* o = self(data);
          zwlr_output_power_v1_destroy(power);
          // Cleared so that the destructor does not destroy the object a second time.
          o->power_ = nullptr;
          if (o->poweredOff_) {
            o->poweredOff_ = false;
            if (o->powerChanged) o->powerChanged();
          }
        },
    };
    power_ = zwlr_output_power_manager_v1_get_output_power(connection.outputPower(), output_);
    zwlr_output_power_v1_add_listener(power_, &listener, this);
  }
  if (connection.layerShell()) {
    usable_ = std::make_unique<UsableArea>(connection, output_);
    usable_->changed = [this] {
      // Before the first complete update there is no size to apply the area to; `info` reads the
      // stored area later anyway.
      if (ready_ && changed) changed();
    };
  }
}

WaylandOutput::~WaylandOutput() {
  // The usable area has a layer surface on this output, so it goes before the output itself.
  usable_.reset();
  if (power_) zwlr_output_power_v1_destroy(power_);
  if (xdgOutput_) zxdg_output_v1_destroy(xdgOutput_);
  // The release request exists from version 3; on older ones only the client's side can be
  // destroyed.
  if (wl_output_get_version(output_) >= 3)
    wl_output_release(output_);
  else
    wl_output_destroy(output_);
}

void WaylandOutput::done() {
  // Keeps zero sizes out of `info()`, where the pixel width is divided to get the scale.
  if (modeWidth_ <= 0 || modeHeight_ <= 0) return;  // not a usable output yet
  ready_ = true;
  if (changed) changed();
}

ScreenInfo WaylandOutput::info() const {
  // Turned a quarter, the output's mode is the other way round on the desktop.
  const bool turned = transform_ % 2 == 1;
  // A 2560 x 1440 mode turned a quarter becomes 1440 wide and 2560 high.
  const int pixelsWide = turned ? modeHeight_ : modeWidth_;
  const int pixelsHigh = turned ? modeWidth_ : modeHeight_;
  ScreenInfo info;
  // The logical size already includes the turn, so it is not swapped. With 3840 pixels across 2560
  // points the scale is 1.5, which the integer `scale_` cannot express.
  if (logicalWidth_ > 0 && logicalHeight_ > 0) {
    info.width = logicalWidth_;
    info.height = logicalHeight_;
    // Its real pixels per point, fractional where the compositor scales so.
    info.scale = double(pixelsWide) / logicalWidth_;
  } else {
    // Rounded up so that the points cover every pixel: 1366 pixels at scale 3 are 455.33 points
    // and become 456.
    info.width = std::ceil(double(pixelsWide) / scale_);
    info.height = std::ceil(double(pixelsHigh) / scale_);
    info.scale = scale_;
  }
  info.menuBarHeight = kTopBand;
  // Uses the size just computed, so the insets are in the same points.
  if (usable_) info.panels = usable_->insets(info.width, info.height);
  // Windows are matched to outputs by this name, so an unnamed output gets one from its global,
  // such as "wayland-42", which stays the same while the output exists.
  info.name = name_.empty() ? "wayland-" + std::to_string(globalName_) : name_;
  info.make = make_;
  info.model = model_;
  return info;
}

}  // namespace pg
