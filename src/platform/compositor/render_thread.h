#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/compositor/draw_list.h"
#include "platform/gpu/query.h"
#include "platform/thread/thread_group_clock.h"

namespace pg {

class CompositorGl;

// Where one window's frames go; used only on the render thread. The desktop's is
// an EGL window surface; tests use an offscreen one.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Makes the shared context current for drawing into `framebuffer()`.
  virtual bool makeCurrent() = 0;
  virtual uint32_t framebuffer() { return 0; }
  // Shows what was drawn (a buffer swap). `damage` is the part of the frame that
  // changed, in GL pixels (origin bottom left), or null when all of it may have.
  virtual bool present(const DrawList::Clip* damage) = 0;
};

// What one frame of a window cost to draw and show.
struct FrameCost {
  double cpuSeconds = 0;  // the render thread and its driver's threads
  double gpuSeconds = 0;  // 0 where the driver gives no timer queries
};

// The thread that owns the GL context and does every GL call and buffer swap of
// the desktop's windows. The main thread never waits for it: it records a frame
// into a DrawList the render thread is not using, hands it over, and goes on.
//
//   main thread                               render thread
//   ┌─────────────────────────┐  submit       ┌───────────────────────────┐
//   │ Compositor::record(tree)├──DrawList────▶│ CompositorGl::execute     │
//   │ into a free list        │               │ (surface frames, layers)  │
//   └─────────────────────────┘◀──────────────┤ eglSwapBuffers; list free │
//                                 released    └───────────────────────────┘
//
// Each window has two lists. A list handed over is only read until the render
// thread gives it back; a newer list replaces one still waiting (the older frame
// is skipped, never queued), and when both are taken the main thread skips the
// frame. Windows are added with their frame sink and removed before their X
// window goes; removal is the one call that waits, for at most the frame in
// flight, because the surface must not outlive its window.
class RenderThread {
 public:
  using WindowId = uint64_t;

  struct Options {
    // Draw at background CPU priority (the desktop's wallpaper); the driver's
    // threads, started with the context, inherit it.
    bool background = false;
  };

  // Starts the thread; the shared context is made there, and made current.
  RenderThread() : RenderThread(Options{}) {}
  explicit RenderThread(Options options);
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // False when the thread found no usable GL context (logged there).
  bool ok();

  WindowId addWindow(std::unique_ptr<FrameSink> sink);
  void removeWindow(WindowId id);

  // A list to fill for the window, or null when the render thread holds both.
  DrawList* beginFrame(WindowId id);
  // Hands a list from beginFrame over to be drawn and shown.
  void submit(WindowId id, DrawList* list);
  // Gives a list from beginFrame back without drawing it.
  void cancel(WindowId id, DrawList* list);

  // Frames swapped onto the window so far; any thread.
  uint64_t framesPresented(WindowId id);
  // Frames handed over but replaced by a newer one before they were drawn.
  uint64_t framesSkipped(WindowId id);
  // Waits until no frame is waiting or being drawn (tests; shutting down).
  void waitIdle();

  // Moves the costs of the window's frames shown since the last call into `out`,
  // oldest first; returns how many (older ones are dropped when more were shown).
  static constexpr size_t kCostHistory = 8;
  size_t takeFrameCosts(WindowId id, std::array<FrameCost, kCostHistory>& out);

 private:
  enum class Slot : uint8_t { free, filling, queued, drawing };
  struct Window {
    std::unique_ptr<FrameSink> sink;
    std::unique_ptr<CompositorGl> gl;
    DrawList lists[2];
    Slot states[2] = {Slot::free, Slot::free};
    uint64_t queuedAt[2] = {0, 0};
    bool removing = false;
    bool failed = false;
    uint64_t presented = 0;
    uint64_t skipped = 0;
    std::array<FrameCost, kCostHistory> costs{};
    size_t costCount = 0;
    // Render thread only: the GPU time of an earlier frame, read without waiting.
    gpu::Query gpuQuery;
    double gpuSeconds = 0;
  };

  void run();
  FrameCost drawFrame(Window& w, int slot, bool& shown);
  // Under the lock: the oldest queued list of any window, or false.
  bool takeWork(Window*& window, int& slot);

  std::mutex m_;
  std::condition_variable work_;  // the render thread waits here
  std::condition_variable done_;  // removeWindow and start-up wait here
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  WindowId nextId_ = 1;
  uint64_t sequence_ = 0;
  bool stopping_ = false;
  bool started_ = false;
  bool ok_ = false;
  Options options_;
  // Render thread only.
  ThreadGroupClock cpu_;
  bool measureGpu_ = false;
  std::thread thread_;
};

}  // namespace pg
