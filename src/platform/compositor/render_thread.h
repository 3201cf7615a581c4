#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/compositor/draw_list.h"
#include "platform/gpu/context.h"
#include "platform/gpu/query.h"
#include "platform/thread/thread_checker.h"
#include "platform/thread/thread_group_clock.h"

namespace pg {

class CompositorGl;
namespace gpu {
class Device;
}

// Where one window's frames go; made and used only on the render thread. The
// desktop's is an EGL window surface; tests use an offscreen one.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Makes the render thread's context current for drawing into `framebuffer()`.
  virtual bool makeCurrent() = 0;
  virtual uint32_t framebuffer() { return 0; }
  // Shows what was drawn (a buffer swap). `damage` is the part of the frame that
  // changed, in GL pixels (origin bottom left), or null when all of it may have.
  virtual bool present(const DrawList::Clip* damage) = 0;
};

// What one frame of a window cost to draw and show.
struct FrameCost {
  double cpuSeconds = 0;   // the render thread and its driver's threads
  double gpuSeconds = 0;   // 0 where the driver gives no timer queries
  double budgetScale = 1;  // the list's, as recorded
};

// The thread that owns the GPU device (the GL context, its state and the surface
// renderer) and does every GL call and buffer swap of the desktop's windows. The main thread never
// waits for it: it records a frame into a DrawList the render thread is not using, hands it over,
// and goes on.
//
//   main thread                               render thread
//   ┌─────────────────────────┐  submit       ┌───────────────────────────┐
//   │ LayerRecorder::record   ├──DrawList────▶│ CompositorGl::execute     │
//   │ into a free list        │               │ (surface frames, layers)  │
//   └─────────────────────────┘◀──────────────┤ swap; list free; its cost │
//                                 released    └───────────────────────────┘
//
// Each window has two lists whose states the threads hand over with atomic
// exchanges, never a lock the main thread could wait on: a thread drawing at
// background priority may be kept off the CPU for seconds by the user's work, and
// the menu must not wait for it. A list handed over is only read until the render
// thread gives it back; a newer list replaces one still waiting (the older frame
// is skipped, never queued). Constructing one starts the thread and returns at
// once: the device and each window's sink are made on the render thread, so
// nothing waits for it. Its Options ask for background priority (the desktop's
// wallpaper; the default draws at normal priority) and for retained frames (the
// default) or every frame drawn whole. Removing a window is the one call that
// waits, for at most the frame in flight, because the surface must not outlive
// its window.
class RenderThread {
 public:
  using WindowId = uint64_t;
  // Makes a window's sink on the render thread with its device, once that exists;
  // null when it cannot (the factory logs why), and the window stays dark.
  using SinkFactory = std::function<std::unique_ptr<FrameSink>(gpu::Device&)>;

  struct Options {
    // Draw at background CPU priority (the desktop's wallpaper); the driver's
    // threads, started with the context, inherit it.
    bool background = false;
    // Keep each window's picture and redraw only what changed in it; off draws
    // every frame whole (for comparing the two).
    bool retained = true;
    // The window system's display the context is made on (the windows' surfaces
    // need it); none: surfaceless, for offscreen sinks.
    gpu::NativeDisplay display;
  };

  // Starts the thread, which makes its device; returns at once.
  RenderThread() : RenderThread(Options{}) {}
  explicit RenderThread(Options options);
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  // Waits until the thread has made its context; false when it found none
  // (logged there). For tests and tools: the desktop asks `broken()`.
  bool ok();
  // True once the thread is known to have no usable context; never waits.
  bool broken() const { return status_.load() < 0; }

  WindowId addWindow(SinkFactory makeSink);
  void removeWindow(WindowId id);

  // A list to fill for the window, or null when it cannot be drawn (see
  // `failed`) or, for a moment, when both of its lists are taken.
  DrawList* beginFrame(WindowId id);
  // Hands a list from beginFrame over to be drawn and shown.
  void submit(WindowId id, DrawList* list);
  // Gives a list from beginFrame back without drawing it.
  void cancel(WindowId id, DrawList* list);
  // The window's sink could not be made or drawn on: it takes no more frames.
  bool failed(WindowId id) const;

  // Frames swapped onto the window so far.
  uint64_t framesPresented(WindowId id) const;
  // Frames handed over but replaced by a newer one before they were drawn.
  uint64_t framesSkipped(WindowId id) const;
  // Waits until no frame is waiting or being drawn (tests; shutting down).
  void waitIdle();

  // Moves the costs of the window's frames shown since the last call into `out`,
  // oldest first; returns how many (older ones are dropped when more were
  // shown). Never waits: while the render thread is writing one it answers 0.
  static constexpr size_t kCostHistory = 8;
  size_t takeFrameCosts(WindowId id, std::array<FrameCost, kCostHistory>& out);

 private:
  enum Slot : uint8_t { kFree, kFilling, kQueued, kDrawing };
  struct Window {
    SinkFactory makeSink;  // until the render thread has made the sink
    std::unique_ptr<FrameSink> sink;
    std::unique_ptr<CompositorGl> gl;
    DrawList lists[2];
    std::atomic<uint8_t> states[2] = {Slot::kFree, Slot::kFree};
    std::atomic<uint64_t> queuedAt[2] = {0, 0};
    std::atomic<bool> removing = false;
    std::atomic<bool> failed = false;
    std::atomic<uint64_t> presented = 0;
    std::atomic<uint64_t> skipped = 0;
    std::mutex costLock;
    std::array<FrameCost, kCostHistory> costs{};
    size_t costCount = 0;
    // Render thread only: the GPU time of an earlier frame, read without waiting.
    gpu::Query gpuQuery;
    double gpuSeconds = 0;
  };

  void run();
  // Makes the device here and tells the waiting threads; false when it has no
  // context.
  bool startContext();
  // Draws the queued frames, oldest first, until none is left or the thread stops.
  void drawQueued(bool ready);
  // With m_ held: lets go of removed windows (every one when stopping).
  void releaseRemoved(bool ready);
  // With m_ held: the sinks of windows added since.
  void makeSinks(bool ready);
  // The oldest queued list of any window, now being drawn; false when none.
  bool takeWork(Window*& window, int& slot);
  FrameCost drawFrame(Window& w, int slot, bool& shown);
  void finishFrame(Window& w, int slot, bool shown, const FrameCost& cost);
  // Main thread: the window while it is added, or null.
  Window* find(WindowId id) const;
  void fail(Window& w, const char* why);

  // Guards the set of windows (adding, removing, the render thread's walk).
  mutable std::mutex m_;
  std::condition_variable done_;  // removeWindow, waitIdle and ok() wait here
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  // The main thread's own index of the windows it added: each lives until its
  // removeWindow returns, so no lock is needed to reach it.
  std::map<WindowId, Window*> added_;
  std::counting_semaphore<> wake_{0};
  WindowId nextId_ = 1;
  std::atomic<uint64_t> sequence_ = 0;
  bool stopping_ = false;
  std::atomic<int> status_ = 0;  // 0 starting, 1 ready, -1 no context
  Options options_;
  // The thread that made this object calls every public method; the render
  // thread runs everything else.
  ThreadChecker mainThread_;
  ThreadChecker renderThread_;
  // Render thread only.
  std::unique_ptr<gpu::Device> device_;
  ThreadGroupClock cpu_;
  bool measureGpu_ = false;
  std::thread thread_;
};

}  // namespace pg
