#include "platform/compositor/render_thread.h"

#include <algorithm>
#include <cstdlib>

#include "platform/compositor/compositor_gl.h"
#include "platform/gpu/device.h"
#include "platform/log/log.h"
#include "platform/thread/background_priority.h"

namespace pg {

RenderThread::RenderThread(Options options) : options_(options) {
  renderThread_.detach();
  thread_ = std::thread([this] { run(); });
}

RenderThread::~RenderThread() {
  PG_CHECK_THREAD(mainThread_);
  stopping_ = true;
  wake_.release();
  thread_.join();
}

bool RenderThread::ok() {
  PG_CHECK_THREAD(mainThread_);
  std::unique_lock lock(m_);
  done_.wait(lock, [&] { return status_.load() != 0; });
  return status_.load() > 0;
}

RenderThread::WindowId RenderThread::addWindow(SinkFactory makeSink) {
  PG_CHECK_THREAD(mainThread_);
  auto* w = new Window;  // the render thread takes it in and owns it
  const WindowId id = nextId_++;
  w->id = id;
  w->makeSink = std::move(makeSink);
  added_[id] = w;
  w->nextAdded = addedSince_.load(std::memory_order_relaxed);
  while (!addedSince_.compare_exchange_weak(w->nextAdded, w, std::memory_order_release,
                                            std::memory_order_relaxed)) {
  }
  wake_.release();
  return id;
}

void RenderThread::removeWindow(WindowId id) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w) return;
  added_.erase(id);
  w->removing = true;
  wake_.release();
  // Gone once the render thread has let go of it. One it has not taken in yet is
  // not in the set either; it is taken in with m_ held, after this store, and then
  // dropped without a sink.
  std::unique_lock lock(m_);
  done_.wait(lock, [&] { return windows_.find(id) == windows_.end(); });
}

RenderThread::Window* RenderThread::find(WindowId id) const {
  PG_CHECK_THREAD(mainThread_);
  auto it = added_.find(id);
  return it == added_.end() ? nullptr : it->second;
}

DrawList* RenderThread::beginFrame(WindowId id) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w || w->removing || w->failed) return nullptr;
  for (int i = 0; i < 2; i++) {
    uint8_t expected = Slot::kFree;
    if (w->states[i].compare_exchange_strong(expected, Slot::kFilling)) return &w->lists[i];
  }
  // One drawing, one waiting: the waiting one is stale once a newer frame is
  // wanted, so it is taken back and refilled.
  for (int i = 0; i < 2; i++) {
    uint8_t expected = Slot::kQueued;
    if (w->states[i].compare_exchange_strong(expected, Slot::kFilling)) {
      w->skipped++;
      return &w->lists[i];
    }
  }
  return nullptr;
}

void RenderThread::submit(WindowId id, DrawList* list) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w) return;
  for (int i = 0; i < 2; i++) {
    if (&w->lists[i] != list) continue;
    w->queuedAt[i] = ++sequence_;
    uint8_t expected = Slot::kFilling;
    w->states[i].compare_exchange_strong(expected, Slot::kQueued);
  }
  wake_.release();
}

void RenderThread::cancel(WindowId id, DrawList* list) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w) return;
  for (int i = 0; i < 2; i++) {
    uint8_t expected = Slot::kFilling;
    if (&w->lists[i] == list) w->states[i].compare_exchange_strong(expected, Slot::kFree);
  }
}

bool RenderThread::failed(WindowId id) const {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  return !w || w->failed;
}

uint64_t RenderThread::framesPresented(WindowId id) const {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  return w ? w->presented.load() : 0;
}

uint64_t RenderThread::framesSkipped(WindowId id) const {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  return w ? w->skipped.load() : 0;
}

size_t RenderThread::takeFrameCosts(WindowId id, std::array<FrameCost, kCostHistory>& out) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w) return 0;
  std::unique_lock lock(w->costLock, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  const size_t n = w->costCount;
  std::copy(w->costs.begin(), w->costs.begin() + long(n), out.begin());
  w->costCount = 0;
  return n;
}

void RenderThread::waitIdle() {
  PG_CHECK_THREAD(mainThread_);
  std::unique_lock lock(m_);
  done_.wait(lock, [&] {
    if (status_.load() < 0) return true;  // nothing will ever be drawn
    if (addedSince_.load() != nullptr) return false;
    for (auto& [id, w] : windows_) {
      if (w->failed) continue;  // its queued frame will never be drawn
      for (const auto& s : w->states)
        if (s == Slot::kQueued || s == Slot::kDrawing) return false;
    }
    return true;
  });
}

Image RenderThread::lastFrame(WindowId id, std::chrono::milliseconds timeout) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w || w->removing || w->failed) return Image();
  w->stillReady = false;
  w->stillWanted = true;
  wake_.release();
  bool ready = false;
  {
    std::unique_lock lock(m_);
    ready = done_.wait_for(lock, timeout, [&] { return w->stillReady.load(); });
  }
  w->stillWanted = false;
  if (!ready) {
    log("render: no still of the last frame in time");
    return Image();
  }
  std::lock_guard lock(w->stillLock);
  return std::move(w->still);
}

void RenderThread::represent(WindowId id) {
  PG_CHECK_THREAD(mainThread_);
  Window* w = find(id);
  if (!w || w->removing || w->failed) return;
  w->representWanted = true;
  wake_.release();
}

void RenderThread::representExposed(bool ready) {
  PG_CHECK_THREAD(renderThread_);
  for (auto& [id, w] : windows_) {
    if (!w->representWanted.exchange(false) || !ready || !w->sink || !w->gl) continue;
    // Whole: the window system lost the window's own copy of the exposed part.
    if (w->sink->makeCurrent() && w->gl->represent(w->sink->framebuffer()))
      w->sink->present(nullptr);
  }
}

bool RenderThread::readStills(bool ready) {
  PG_CHECK_THREAD(renderThread_);
  bool read = false;
  for (auto& [id, w] : windows_) {
    if (!w->stillWanted || w->stillReady) continue;
    Image frame =
        ready && w->sink && w->gl && w->sink->makeCurrent() ? w->gl->lastFrame() : Image();
    {
      std::lock_guard lock(w->stillLock);
      w->still = std::move(frame);
    }
    w->stillReady = true;
    read = true;
  }
  return read;
}

void RenderThread::tellWaiting() {
  { std::lock_guard lock(m_); }  // a waiter now either sees the change or is waiting
  done_.notify_all();
}

void RenderThread::fail(Window& w, const char* why) {
  // The exchange returns the former value, so only the first failure of a window is logged.
  // Nothing clears the flag again.
  if (!w.failed.exchange(true)) log(std::string("render thread: ") + why + "; it stays dark");
}

bool RenderThread::takeWork(Window*& window, int& slot) {
  PG_CHECK_THREAD(renderThread_);
  for (;;) {
    uint64_t oldest = UINT64_MAX;
    window = nullptr;
    for (auto& [id, w] : windows_) {
      if (w->removing || w->failed || !w->sink) continue;
      for (int i = 0; i < 2; i++) {
        if (w->states[i] == Slot::kQueued && w->queuedAt[i] < oldest) {
          oldest = w->queuedAt[i];
          window = w.get();
          slot = i;
        }
      }
    }
    if (!window) return false;
    // The main thread may have taken it back to refill it meanwhile.
    uint8_t expected = Slot::kQueued;
    if (window->states[slot].compare_exchange_strong(expected, Slot::kDrawing)) return true;
  }
}

FrameCost RenderThread::drawFrame(Window& w, int slot, bool& shown) {
  PG_CHECK_THREAD(renderThread_);
  FrameCost cost;
  const double cpuBefore = cpu_.seconds();
  shown = false;
  const DrawList& list = w.lists[slot];
  // A frame that is only a scene's surface goes out at the surface's size where
  // the window system scales it up: no magnifying here at all.
  const auto own = w.sink && w.gl ? w.gl->ownSize(list) : std::nullopt;
  const bool scaled = own && w.sink->scaleFrom(own->first, own->second);
  if (!scaled && w.sink) w.sink->scaleFrom(0, 0);
  if (w.sink && w.sink->makeCurrent()) {
    if (measureGpu_) {
      if (!w.gpuQuery.valid()) w.gpuQuery = gpu::Query::timeElapsed(*device_);
      if (w.gpuQuery.state() == gpu::Query::State::pending)
        if (auto seconds = w.gpuQuery.poll()) w.gpuSeconds = *seconds;
    }
    const bool timing = measureGpu_ && w.gpuQuery.begin();
    const DrawList::Clip* damage = nullptr;
    if (scaled)
      w.gl->executeAtOwnSize(list, w.sink->framebuffer(), own->first, own->second);
    else
      damage = w.gl->execute(list, w.sink->framebuffer(), options_.retained, w.sink->bufferAge());
    if (timing) w.gpuQuery.end();
    shown = w.sink->present(damage);
  }
  // The frame before last on the GPU stands in for this one's: close enough to
  // pace by, and nobody waits for a result.
  cost.gpuSeconds = measureGpu_ ? w.gpuSeconds : 0;
  cost.cpuSeconds = std::max(0.0, cpu_.seconds() - cpuBefore);
  cost.budgetScale = list.budgetScale;
  return cost;
}

void RenderThread::finishFrame(Window& w, int slot, bool shown, const FrameCost& cost) {
  PG_CHECK_THREAD(renderThread_);
  if (shown) {
    std::lock_guard lock(w.costLock);
    if (w.costCount == w.costs.size()) {
      std::move(w.costs.begin() + 1, w.costs.end(), w.costs.begin());
      w.costCount--;
    }
    w.costs[w.costCount++] = cost;
  } else {
    fail(w, "a window cannot be drawn on");
  }
  if (shown) w.presented++;
  w.states[slot] = Slot::kFree;
}

void RenderThread::run() {
  PG_CHECK_THREAD(renderThread_);
  const bool ready = startContext();
  for (;;) {
    wake_.acquire();
    drawQueued(ready);
    if (stopping_) break;
  }
  takeInAdded();
  releaseRemoved(ready);  // every window, as it stops
  device_.reset();
}

bool RenderThread::startContext() {
  PG_CHECK_THREAD(renderThread_);
  // Threads the driver starts while the context is made inherit this thread's
  // priority; those threads are where a software driver spends its time.
  if (options_.background) lowerThisThreadToBackground();
  std::array<pid_t, ThreadGroupClock::kMaxThreads> before{}, after{};
  const size_t beforeCount = ThreadGroupClock::listThreads(before);
  device_ = std::make_unique<gpu::Device>(options_.display);
  gpu::Context& context = device_->context();
  const bool ready = context.ok() && context.makeCurrent();
  cpu_.add(ThreadGroupClock::currentThread());
  cpu_.addStartedBetween(before, beforeCount, after, ThreadGroupClock::listThreads(after));
  if (ready) {
    // A software driver's timer queries measure the same CPU time we already count.
    measureGpu_ = !context.softwareRenderer();
    if (!measureGpu_ && options_.background) {
      log("render: software GL (" + context.renderer() + "), " +
          (options_.softwareThreads.empty() ? "default" : options_.softwareThreads) +
          " rasteriser thread(s); frames are paced by their CPU time");
    }
  }
  {
    std::lock_guard lock(m_);
    status_ = ready ? 1 : -1;
  }
  done_.notify_all();
  return ready;
}

void RenderThread::drawQueued(bool ready) {
  PG_CHECK_THREAD(renderThread_);
  for (;;) {
    takeInAdded();
    releaseRemoved(ready);
    if (stopping_) return;
    makeSinks(ready);
    // Before the stills: one asked for after a re-show is read after it.
    representExposed(ready);
    if (readStills(ready)) tellWaiting();
    Window* w = nullptr;
    int slot = 0;
    if (!takeWork(w, slot)) {
      tellWaiting();  // idle: waitIdle may look again
      return;
    }
    bool shown = false;
    const FrameCost cost = drawFrame(*w, slot, shown);
    finishFrame(*w, slot, shown, cost);
    tellWaiting();
  }
}

void RenderThread::takeInAdded() {
  PG_CHECK_THREAD(renderThread_);
  if (addedSince_.load(std::memory_order_relaxed) == nullptr) return;
  // With m_ held, so that waitIdle never sees a window neither added nor taken in.
  std::lock_guard lock(m_);
  for (Window* w = addedSince_.exchange(nullptr, std::memory_order_acquire); w != nullptr;) {
    Window* next = w->nextAdded;
    windows_.emplace(w->id, std::unique_ptr<Window>(w));
    w = next;
  }
}

// Removed windows go here, on the thread whose context their GL objects belong
// to, once no frame of theirs is being drawn (none is: frames are drawn only by
// this thread, between these walks).
void RenderThread::releaseRemoved(bool ready) {
  PG_CHECK_THREAD(renderThread_);
  bool removed = false;
  for (auto it = windows_.begin(); it != windows_.end();) {
    Window& win = *it->second;
    if (!win.removing && !stopping_) {
      ++it;
      continue;
    }
    if (ready) device_->context().makeCurrent();  // let go of its surface first
    win.gpuQuery = gpu::Query();
    win.gl.reset();
    win.sink.reset();
    std::unique_ptr<Window> gone;
    {
      std::lock_guard lock(m_);
      gone = std::move(it->second);
      it = windows_.erase(it);
    }
    removed = true;
  }
  if (removed) tellWaiting();
}

void RenderThread::makeSinks(bool ready) {
  PG_CHECK_THREAD(renderThread_);
  for (auto& [id, win] : windows_) {
    if (!win->makeSink) continue;
    auto make = std::move(win->makeSink);
    win->makeSink = nullptr;
    if (win->removing) continue;  // let go of unmade
    if (ready) win->sink = make(*device_);
    if (win->sink)
      win->gl = std::make_unique<CompositorGl>(*device_);
    else
      fail(*win, ready ? "a window has no surface" : "no GL context");
  }
}

}  // namespace pg
