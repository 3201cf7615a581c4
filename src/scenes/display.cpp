/*
 * Keeps one screen's measures and the root layer whose clock the scene's animations follow. The
 * measures are cleaned at construction and again when panels move, so later arithmetic meets
 * finite, non-negative numbers. Pausing, resuming and clearing act on that layer.
 */
#include "scenes/display.h"

#include <cmath>

#include "platform/log/log.h"

namespace pg {

namespace {

ScreenInfo sane(ScreenInfo s) {
  auto bad = [](double v) { return !std::isfinite(v) || v < 0; };
  if (bad(s.width) || bad(s.height)) {
    log("display: screen '" + s.name + "' has an unusable size; using 0 x 0");
    s.width = s.height = 0;
  }
  if (!std::isfinite(s.scale) || s.scale <= 0) {
    log("display: screen '" + s.name + "' has an unusable scale; using 1");
    s.scale = 1;
  }
  if (bad(s.menuBarHeight)) {
    log("display: screen '" + s.name + "' has an unusable menu bar height; using 0");
    s.menuBarHeight = 0;
  }
  EdgeInsets& p = s.panels;
  if (bad(p.top) || bad(p.right) || bad(p.bottom) || bad(p.left) || p.left + p.right >= s.width ||
      p.top + p.bottom >= s.height) {
    // A screen 0 points wide gets here without panels too, as 0 + 0 >= 0, and needs no message.
    if (p != EdgeInsets{})
      log("display: screen '" + s.name + "' reports panels that leave nothing free; ignoring them");
    p = {};
  }
  return s;
}

}  // namespace

Display::Display(ScreenInfo screen, const RunLoop& clock, GpuTimingLog* gpuTimings)
    : screen_(sane(std::move(screen))), content_(Layer::make()), gpuTimings_(gpuTimings) {
  content_->setClock(&clock);
  content_->setFrame({0, 0, screen_.width, screen_.height});
  content_->setBackgroundColor({0.01, 0.015, 0.04, 1});
}

bool Display::setPanels(EdgeInsets panels, double menuBarHeight) {
  ScreenInfo s = screen_;
  s.panels = panels;
  s.menuBarHeight = menuBarHeight;
  // Cleaned before the comparison, so a repeated unusable report counts as no change.
  s = sane(std::move(s));
  if (s.panels == screen_.panels && s.menuBarHeight == screen_.menuBarHeight) return false;
  screen_ = std::move(s);
  return true;
}

Rect Display::freeArea() const {
  const EdgeInsets& p = screen_.panels;
  return {p.left, p.bottom, screen_.width - p.left - p.right, screen_.height - p.top - p.bottom};
}

void Display::setPaused(bool p) {
  Layer& c = *content_;
  if (p == (c.speed() == 0)) return;
  if (p) {
    // Read before the speed drops to 0, when the offset alone holds the time.
    double t = c.localTime();
    c.setSpeed(0);
    c.setTimeOffset(t);
  } else {
    double frozen = c.timeOffset();
    c.setSpeed(1);
    c.setTimeOffset(0);
    // With begin and offset both 0, local time is the raw clock: at 50 with 20 frozen, begin
    // becomes 30 and time resumes at 20.
    c.setBeginTime(0);
    c.setBeginTime(c.localTime() - frozen);
  }
}

void Display::setSeen(bool seen) {
  if (seen == seen_) return;
  // Stored before the call, so a scene asking seen() gets the new value.
  seen_ = seen;
  if (scene) scene->seenChanged(seen);
}

void Display::clear() {
  content_->removeAllSublayers();
  setPaused(false);
}

}  // namespace pg
