#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "platform/compositor/render_thread.h"
#include "platform/time/run_loop.h"

namespace pg {

class LayerRecorder;
class Display;
class FrameBudget;
class Scene;

// Records one window's frames and hands them to the render thread: when the
// display's tree changed or an animation under it is due, never sooner than the
// frame budget allows, and (where the window system says when it wants a frame)
// never while it holds frames back. A still or paused picture wakes nobody.
class FramePacer {
 public:
  // `budget` and `loop` outlive the pacer.
  FramePacer(std::weak_ptr<Display> display, FrameBudget& budget, RunLoop& loop);
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // The window's place on the render thread; a new one starts with nothing recorded.
  void attach(RenderThread* thread, RenderThread::WindowId id);
  // Forgets the window's place (before the render thread lets go of it).
  void detach();
  RenderThread::WindowId id() const { return id_; }
  // The render thread gave up on the window's sink: no frame will be shown.
  bool failed() const { return thread_ && id_ != 0 && thread_->failed(id_); }
  // The picture's size in pixels, and the pixels per point it is recorded at.
  void setSize(int widthPx, int heightPx, double scale);
  // Frames are drawn only while the window is shown.
  void setShown(bool shown);
  // Held: the window system wants no frame now; released, it gets the next one.
  void setHeld(bool held);
  bool held() const { return held_; }
  // Asks for a frame at the next opportunity.
  void request();
  // Called right before a frame is handed over.
  std::function<void()> willSubmit;

  FramePace pace() const;
  uint64_t framesDrawn() const { return frames_; }
  uint64_t framesPresented() const;

 private:
  void frame();
  double minInterval() const;
  void reportCosts(double now);
  // Tells the budget what the display shows and gives its surfaces the scale the
  // budget chose; returns the scale the surfaces' last frames were drawn at.
  double applyBudget(Display& display);

  std::weak_ptr<Display> display_;
  FrameBudget& budget_;
  RunLoop& loop_;
  RenderThread* thread_ = nullptr;
  RenderThread::WindowId id_ = 0;
  std::unique_ptr<LayerRecorder> recorder_;
  int widthPx_ = 0;
  int heightPx_ = 0;
  double scale_ = 1;
  bool shown_ = false;
  bool held_ = false;
  bool wanted_ = false;  // a frame asked for while held
  Timer timer_;
  double lastFrame_ = -1e9;
  const Scene* scene_ = nullptr;  // compared only: a new scene starts afresh
  uint64_t frames_ = 0;
};

}  // namespace pg
