/*
 * Decides when one window gets its next frame and hands the recorded draw list to the render
 * thread. request() and frame() share a single timer: request() sets it no earlier than the
 * minimum interval after the last frame, and frame() reports costs, applies the budget, records,
 * submits and sets it again while animations run. Being held turns a request into wanted_, which
 * setHeld(false) makes good. attach() must come first; without an id nothing is drawn.
 */
#include "desktop/frame_pacer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/compositor/frame_budget.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/transaction.h"
#include "scenes/display.h"

namespace pg {
namespace {
// No window is drawn more often than this, however often its tree changes.
constexpr double kMinInterval = 1.0 / 60;
}  // namespace

FramePacer::FramePacer(std::weak_ptr<Display> display, FrameBudget& budget, RunLoop& loop)
    : display_(std::move(display)), budget_(budget), loop_(loop) {}

FramePacer::~FramePacer() = default;

void FramePacer::attach(RenderThread* thread, RenderThread::WindowId id) {
  detach();
  thread_ = thread;
  id_ = thread ? id : 0;
  recorder_ = std::make_unique<LayerRecorder>();
}

void FramePacer::detach() {
  timer_.invalidate();
  if (id_ != 0) budget_.forget(id_);
  thread_ = nullptr;
  id_ = 0;
  recorder_.reset();
  held_ = false;
  wanted_ = false;
}

void FramePacer::setSize(int widthPx, int heightPx, double scale) {
  if (widthPx == widthPx_ && heightPx == heightPx_ && scale == scale_) return;
  widthPx_ = widthPx;
  heightPx_ = heightPx;
  scale_ = scale;
  request();
}

void FramePacer::setShown(bool shown) {
  shown_ = shown;
  if (shown)
    request();
  else
    timer_.invalidate();
}

// Holding does not stop a timer already set; frame() sees held_ when it fires and notes wanted_
// instead of drawing.
void FramePacer::setHeld(bool held) {
  held_ = held;
  if (!held && wanted_) {
    wanted_ = false;
    request();
  }
}

uint64_t FramePacer::framesPresented() const {
  return thread_ && id_ ? thread_->framesPresented(id_) : 0;
}

FramePace FramePacer::pace() const {
  if (id_ == 0) return {};
  const double now = loop_.now();
  return {budget_.frameRate(id_, now), budget_.rateLimit(id_), budget_.cost(id_, now),
          framesPresented(), budget_.renderScale(id_)};
}

double FramePacer::minInterval() const {
  // The longer wait wins: a budget interval of 1/30 s gives 30 frames a second at most, one of
  // 1/120 s still gives 60.
  return std::max(kMinInterval, budget_.minInterval(id_));
}

void FramePacer::reportCosts(double now) {
  std::array<FrameCost, RenderThread::kCostHistory> costs;
  const size_t n = thread_->takeFrameCosts(id_, costs);
  for (size_t i = 0; i < n; i++)
    budget_.frameShown(id_, now, costs[i].cpuSeconds, costs[i].gpuSeconds, costs[i].budgetScale);
}

double FramePacer::applyBudget(Display& display) {
  // Costs measured for another scene say nothing about this one, so the budget starts afresh.
  if (display.scene.get() != scene_) {
    scene_ = display.scene.get();
    budget_.forget(id_);
  }
  const auto& layers = display.content()->sublayers();
  auto surface = [](const std::shared_ptr<Layer>& l) {
    return l->kind() == Layer::Kind::surface ? static_cast<SurfaceLayer*>(l.get()) : nullptr;
  };
  double floor = 1;
  bool any = false;
  for (const auto& l : layers)
    if (SurfaceLayer* s = surface(l)) {
      // The highest floor among the surfaces holds for all, as they share one scale: floors of 0.5
      // and 0.7 give 0.7. With no surface it stays 1.
      floor = any ? std::max(floor, s->scaleFloor()) : s->scaleFloor();
      any = true;
    }
  budget_.setScene(id_, scene_ ? scene_->frameRate() : 0, floor);
  const double scale = budget_.renderScale(id_);
  double drawnAt = 1;
  for (const auto& l : layers)
    if (SurfaceLayer* s = surface(l)) {
      // The lowest scale already committed, not the one being set on the next line, is returned;
      // frame() puts it in the list's budgetScale.
      drawnAt = std::min(drawnAt, s->committedBudgetScale());
      s->setBudgetScale(scale);
    }
  return drawnAt;
}

void FramePacer::request() {
  if (!shown_ || id_ == 0 || timer_.valid()) return;
  if (held_) {
    wanted_ = true;
    return;
  }
  const double now = loop_.now();
  // If the last frame was at 10.000 s with 1/60 s between frames, a request at 10.005 waits about
  // 0.012 s; one at 11 runs with no delay.
  timer_ = loop_.after(std::max(0.0, lastFrame_ + minInterval() - now), [this] { frame(); });
}

void FramePacer::frame() {
  timer_.invalidate();
  auto display = display_.lock();
  if (!display || !shown_ || id_ == 0 || !thread_ || widthPx_ <= 0 || heightPx_ <= 0) return;
  if (held_) {
    wanted_ = true;
    return;
  }
  RunLoop& loop = loop_;
  const double now = loop.now();
  if (Transaction::open()) {
    timer_ = loop.after(kMinInterval, [this] { frame(); });
    return;
  }
  reportCosts(now);
  // The budget may have just lowered the rate: a frame too early waits its turn.
  if (now < lastFrame_ + minInterval() - 1e-4) {
    timer_ = loop.after(lastFrame_ + minInterval() - now, [this] { frame(); });
    return;
  }
  // A list the render thread is not drawing; none for a window that cannot be
  // drawn, and for a moment none while both are taken.
  DrawList* list = thread_->beginFrame(id_);
  if (!list) {
    // No free list means trying again later, but a window the thread has failed on sets no timer,
    // or it would retry for good.
    if (!thread_->failed(id_)) timer_ = loop.after(minInterval(), [this] { frame(); });
    return;
  }
  const double drawnAt = applyBudget(*display);
  recorder_->record(*display->content(), scale_, widthPx_, heightPx_, now, *list);
  list->budgetScale = drawnAt;
  if (willSubmit) willSubmit();
  thread_->submit(id_, list);
  ++frames_;
  lastFrame_ = now;
  // Running animations ask for their next frame; a still tree asks for none.
  const double next = recorder_->nextFrameAt();
  if (std::isfinite(next)) {
    if (held_)
      wanted_ = true;
    else
      timer_ = loop.after(std::max(next - now, minInterval()), [this] { frame(); });
  }
}

}  // namespace pg
