#pragma once
#include <memory>
#include <string>

#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "scenes/scene.h"

namespace pg {

class GpuTimingLog;
class RunLoop;

// Points along each edge of a screen that panels (docks, bars, task lists) keep
// for themselves.
struct EdgeInsets {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// One screen as the desktop reports it.
struct ScreenInfo {
  double width = 0;          // points
  double height = 0;         // points
  double scale = 1;          // pixels per point
  double menuBarHeight = 0;  // points at the top taken by panels/menu bars
  std::string name;          // the connector ("DP-1", "HDMI-A-1"), unique while connected
  // The monitor's own make, model and serial number where the window system reads
  // them (from its EDID); empty when unknown. Initialised so that the many
  // {width, height, scale, menu bar, name} aggregates stay complete.
  std::string make = {};
  std::string model = {};
  std::string serial = {};
  // What the panels on this screen leave free; the picture still fills the screen,
  // text and panels of a scene stay inside.
  EdgeInsets panels = {};
};

// The wallpaper surface of one screen: the `content` layer every scene puts its
// layers into, the scene drawing there and the screen's measures. Scene
// coordinates are the content layer's: points, origin lower left, y up.
class Display {
 public:
  // `clock` drives the content's animations and must outlive the display.
  // `gpuTimings`: where the scenes drawing here report their GPU time when the
  // log measures; none for displays nobody measures (renders, most tests).
  Display(ScreenInfo screen, const RunLoop& clock, GpuTimingLog* gpuTimings = nullptr);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  const std::shared_ptr<Layer>& content() const { return content_; }
  // Origin (0, 0), the screen's size in points.
  Rect bounds() const { return content_->bounds(); }
  double scale() const { return screen_.scale; }
  double menuBarHeight() const { return screen_.menuBarHeight; }
  // The part of `bounds()` no panel covers, in scene coordinates (y up).
  Rect freeArea() const;
  const ScreenInfo& screen() const { return screen_; }
  // The panels moved on the same screen (checked as at construction); true when the
  // free area or the menu bar's band changed.
  bool setPanels(EdgeInsets panels, double menuBarHeight);
  GpuTimingLog* gpuTimings() const { return gpuTimings_; }

  // Freezes (true) or resumes (false) the content layer's clock, and with it every
  // animation below it; a resumed clock continues as if no time had passed.
  void setPaused(bool paused);
  bool paused() const { return content_->speed() == 0; }
  // Removes every sublayer of the content, then makes sure its clock runs.
  void clear();

  // Whether anyone sees this display's frames now; true unless told otherwise. A
  // headless run letting long stretches of virtual time pass says no: a calm scene
  // then skips the steps only its picture would show and catches up when seen again.
  bool seen() const { return seen_; }
  void setSeen(bool seen);

  // Whether the desktop reports the window fully covered.
  bool covered = false;
  std::unique_ptr<Scene> scene;

 private:
  ScreenInfo screen_;
  std::shared_ptr<Layer> content_;
  GpuTimingLog* gpuTimings_;
  bool seen_ = true;
};

}  // namespace pg
