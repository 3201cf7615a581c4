#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/compositor/draw_list.h"
#include "platform/gpu/context.h"
#include "platform/gpu/query.h"
#include "platform/image/image.h"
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
  // How many frames ago the buffer drawn on now was shown (1: the last); 0 when
  // unknown, and then nothing of it may be kept.
  virtual int bufferAge() { return 0; }
  // Asks, before `makeCurrent`, for the next frame's buffer at `width` × `height`
  // pixels, which the window system then scales to the window (0 × 0: the
  // window's own size again). False when it cannot scale; nothing changes then.
  virtual bool scaleFrom(int width, int height) {
    (void)width;
    (void)height;
    return false;
  }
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
//
// Threads and locks. The thread that made the object calls every public method
// (each checks it); the render thread runs the rest. A window added is handed over
// through an atomic list and a frame through its list's atomic state, so neither
// takes a lock. Three locks remain; no two are ever held together, so no order
// between them can be broken:
//   m_          the set of windows the render thread draws (only the render thread
//               changes it); removeWindow, waitIdle, lastFrame and ok() wait on
//               done_ with it.
//   costLock    one window's frame costs; the main thread only ever tries it.
//   stillLock   one window's still, moved in or out under it.
// Nothing is called while one is held: no logging, no sink factory, no GL or
// EGL, no destructor of a sink or compositor. Sinks and compositors are made and
// destroyed on the render thread with no lock held.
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
    // The software driver's rasteriser threads as set at start, for the log.
    std::string softwareThreads;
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

  // The window's last frame as drawn, top row first, for a still picture once
  // the wallpaper stops; empty when none was kept (frames drawn whole on a surface
  // with stencil) or the render thread does not answer within `timeout`. The one
  // call besides removeWindow that waits; made only when the wallpaper stops.
  Image lastFrame(WindowId id, std::chrono::milliseconds timeout);

  // Shows the window's kept picture again, whole, without a new frame: for the
  // part of it the window system exposed and lost. Never waits; nothing when
  // no picture is kept yet.
  void represent(WindowId id);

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
    // Set by the main thread before the window is handed over.
    WindowId id = 0;
    SinkFactory makeSink;  // taken by the render thread to make the sink
    Window* nextAdded = nullptr;
    // Handed back and forth by the slot states: a list belongs to the thread its
    // state names (kFilling the main thread, kDrawing the render thread).
    DrawList lists[2];
    std::atomic<uint8_t> states[2] = {Slot::kFree, Slot::kFree};
    std::atomic<uint64_t> queuedAt[2] = {0, 0};
    // Either thread.
    std::atomic<bool> removing = false;
    std::atomic<bool> failed = false;
    std::atomic<uint64_t> presented = 0;
    std::atomic<uint64_t> skipped = 0;
    // A still: asked for by the main thread, read by the render thread into
    // `still` (guarded by stillLock), then ready.
    std::atomic<bool> representWanted = false;
    std::atomic<bool> stillWanted = false;
    std::atomic<bool> stillReady = false;
    std::mutex stillLock;
    Image still;
    // Guarded by costLock.
    std::mutex costLock;
    std::array<FrameCost, kCostHistory> costs{};
    size_t costCount = 0;
    // Render thread only.
    std::unique_ptr<FrameSink> sink;
    std::unique_ptr<CompositorGl> gl;
    gpu::Query gpuQuery;  // the GPU time of an earlier frame, read without waiting
    double gpuSeconds = 0;
  };

  // Render thread. Each takes m_ only for the moment it changes the set of
  // windows or tells the waiting threads.
  void run();
  // Makes the device here and tells the waiting threads; false when it has no
  // context.
  bool startContext();
  // Draws the queued frames, oldest first, until none is left or the thread stops.
  void drawQueued(bool ready);
  // Takes in the windows added since.
  void takeInAdded();
  // Lets go of removed windows (every one when stopping).
  void releaseRemoved(bool ready);
  // The sinks (and compositors) of windows taken in since.
  void makeSinks(bool ready);
  // Reads the stills asked for; true when it read any.
  bool readStills(bool ready);
  // Shows the kept pictures of the windows exposed since.
  void representExposed(bool ready);
  // The oldest queued list of any window, now being drawn; false when none.
  bool takeWork(Window*& window, int& slot);
  FrameCost drawFrame(Window& w, int slot, bool& shown);
  void finishFrame(Window& w, int slot, bool shown, const FrameCost& cost);
  void fail(Window& w, const char* why);
  // Wakes whoever waits on done_ to look again at what changed before.
  void tellWaiting();
  // Main thread: the window while it is added, or null.
  Window* find(WindowId id) const;

  // Set at construction, then only read.
  const Options options_;
  ThreadChecker mainThread_;
  ThreadChecker renderThread_;

  // Main thread only. Each window it added lives until its removeWindow returns,
  // so its index needs no lock.
  std::map<WindowId, Window*> added_;
  WindowId nextId_ = 1;

  // Either thread, without a lock.
  std::atomic<Window*> addedSince_ = nullptr;  // added, not yet taken in: a stack
  std::counting_semaphore<> wake_{0};
  std::atomic<uint64_t> sequence_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> status_ = 0;  // 0 starting, 1 ready, -1 no context

  // Changed only by the render thread, with m_ held: it reads the set freely, the
  // main thread with m_ held.
  mutable std::mutex m_;
  std::condition_variable done_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;

  // Render thread only.
  std::unique_ptr<gpu::Device> device_;
  ThreadGroupClock cpu_;
  bool measureGpu_ = false;
  std::thread thread_;
};

}  // namespace pg
