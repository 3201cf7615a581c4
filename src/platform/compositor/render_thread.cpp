#include "platform/compositor/render_thread.h"

#include <algorithm>
#include <cstdlib>

#include "platform/compositor/compositor_gl.h"
#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/log/log.h"
#include "platform/thread/background_priority.h"

namespace pg {

RenderThread::RenderThread(Options options) : options_(options) {
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(m_);
  done_.wait(lock, [&] { return started_; });
}

RenderThread::~RenderThread() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

bool RenderThread::ok() {
  std::lock_guard lock(m_);
  return ok_;
}

RenderThread::WindowId RenderThread::addWindow(std::unique_ptr<FrameSink> sink) {
  auto w = std::make_unique<Window>();
  w->sink = std::move(sink);
  w->gl = std::make_unique<CompositorGl>();
  std::lock_guard lock(m_);
  const WindowId id = nextId_++;
  windows_[id] = std::move(w);
  return id;
}

void RenderThread::removeWindow(WindowId id) {
  std::unique_lock lock(m_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  it->second->removing = true;
  work_.notify_all();
  done_.wait(lock, [&] { return windows_.find(id) == windows_.end(); });
}

DrawList* RenderThread::beginFrame(WindowId id) {
  std::lock_guard lock(m_);
  auto it = windows_.find(id);
  if (it == windows_.end() || it->second->removing || it->second->failed) return nullptr;
  Window& w = *it->second;
  for (int i = 0; i < 2; i++) {
    if (w.states[i] == Slot::free) {
      w.states[i] = Slot::filling;
      return &w.lists[i];
    }
  }
  // Both taken: one drawing, one waiting. The waiting one is stale once a newer
  // frame is wanted, so it is taken back and refilled.
  for (int i = 0; i < 2; i++) {
    if (w.states[i] == Slot::queued) {
      w.states[i] = Slot::filling;
      w.skipped++;
      return &w.lists[i];
    }
  }
  return nullptr;
}

void RenderThread::submit(WindowId id, DrawList* list) {
  {
    std::lock_guard lock(m_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    Window& w = *it->second;
    for (int i = 0; i < 2; i++) {
      if (&w.lists[i] == list && w.states[i] == Slot::filling) {
        w.states[i] = Slot::queued;
        w.queuedAt[i] = ++sequence_;
      }
    }
  }
  work_.notify_one();
}

void RenderThread::cancel(WindowId id, DrawList* list) {
  std::lock_guard lock(m_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  Window& w = *it->second;
  for (int i = 0; i < 2; i++)
    if (&w.lists[i] == list && w.states[i] == Slot::filling) w.states[i] = Slot::free;
}

uint64_t RenderThread::framesPresented(WindowId id) {
  std::lock_guard lock(m_);
  auto it = windows_.find(id);
  return it == windows_.end() ? 0 : it->second->presented;
}

uint64_t RenderThread::framesSkipped(WindowId id) {
  std::lock_guard lock(m_);
  auto it = windows_.find(id);
  return it == windows_.end() ? 0 : it->second->skipped;
}

size_t RenderThread::takeFrameCosts(WindowId id, std::array<FrameCost, kCostHistory>& out) {
  std::lock_guard lock(m_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return 0;
  Window& w = *it->second;
  const size_t n = w.costCount;
  std::copy(w.costs.begin(), w.costs.begin() + long(n), out.begin());
  w.costCount = 0;
  return n;
}

void RenderThread::waitIdle() {
  std::unique_lock lock(m_);
  done_.wait(lock, [&] {
    for (auto& [id, w] : windows_) {
      if (w->failed) continue;  // its queued frame will never be drawn
      for (Slot s : w->states)
        if (s == Slot::queued || s == Slot::drawing) return false;
    }
    return true;
  });
}

bool RenderThread::takeWork(Window*& window, int& slot) {
  uint64_t oldest = UINT64_MAX;
  window = nullptr;
  for (auto& [id, w] : windows_) {
    if (w->removing || w->failed) continue;
    for (int i = 0; i < 2; i++) {
      if (w->states[i] == Slot::queued && w->queuedAt[i] < oldest) {
        oldest = w->queuedAt[i];
        window = w.get();
        slot = i;
      }
    }
  }
  return window != nullptr;
}

FrameCost RenderThread::drawFrame(Window& w, int slot, bool& shown) {
  FrameCost cost;
  const double cpuBefore = cpu_.seconds();
  shown = false;
  if (w.sink && w.sink->makeCurrent()) {
    if (measureGpu_) {
      if (!w.gpuQuery.valid()) w.gpuQuery = gpu::Query::timeElapsed();
      if (w.gpuQuery.state() == gpu::Query::State::pending)
        if (auto seconds = w.gpuQuery.poll()) w.gpuSeconds = *seconds;
    }
    const bool timing = measureGpu_ && w.gpuQuery.begin();
    const DrawList::Clip* damage = w.gl->execute(w.lists[slot], w.sink->framebuffer());
    if (timing) w.gpuQuery.end();
    shown = w.sink->present(damage);
  }
  // The frame before last on the GPU stands in for this one's: close enough to
  // pace by, and nobody waits for a result.
  cost.gpuSeconds = measureGpu_ ? w.gpuSeconds : 0;
  cost.cpuSeconds = std::max(0.0, cpu_.seconds() - cpuBefore);
  return cost;
}

void RenderThread::run() {
  // Threads the driver starts while the context is made inherit this thread's
  // priority; those threads are where a software driver spends its time.
  if (options_.background) lowerThisThreadToBackground();
  std::array<pid_t, ThreadGroupClock::kMaxThreads> before{}, after{};
  const size_t beforeCount = ThreadGroupClock::listThreads(before);
  gpu::Context& context = gpu::Context::shared();
  const bool ready = context.ok() && context.makeCurrent();
  cpu_.add(ThreadGroupClock::currentThread());
  cpu_.addStartedBetween(before, beforeCount, after, ThreadGroupClock::listThreads(after));
  if (ready) {
    const std::string& r = context.renderer();
    // A software driver's timer queries measure the same CPU time we already count.
    measureGpu_ = r.find("llvmpipe") == std::string::npos &&
                  r.find("softpipe") == std::string::npos && r.find("swrast") == std::string::npos;
    if (!measureGpu_ && options_.background) {
      const char* threads = std::getenv("LP_NUM_THREADS");
      log("render: software GL (" + r + "), " + (threads ? threads : "default") +
          " rasteriser thread(s); frames are paced by their CPU time");
    }
  }
  {
    std::lock_guard lock(m_);
    started_ = true;
    ok_ = ready;
  }
  done_.notify_all();

  std::unique_lock lock(m_);
  for (;;) {
    Window* w = nullptr;
    int slot = 0;
    work_.wait(lock, [&] {
      if (stopping_) return true;
      for (auto& [id, win] : windows_)
        if (win->removing) return true;
      return takeWork(w, slot);
    });
    // Removed windows go here, on the thread whose context their GL objects
    // belong to, once no frame of theirs is being drawn.
    bool removed = false;
    for (auto it = windows_.begin(); it != windows_.end();) {
      Window& win = *it->second;
      if ((win.removing || stopping_) && win.states[0] != Slot::drawing &&
          win.states[1] != Slot::drawing) {
        if (ready) context.makeCurrent();  // let go of its surface first
        win.gl.reset();
        win.sink.reset();
        it = windows_.erase(it);
        removed = true;
      } else {
        ++it;
      }
    }
    if (removed) done_.notify_all();
    if (stopping_) break;
    if (!takeWork(w, slot)) continue;
    w->states[slot] = Slot::drawing;
    lock.unlock();

    bool shown = false;
    FrameCost cost;
    if (ready) cost = drawFrame(*w, slot, shown);

    lock.lock();
    w->states[slot] = Slot::free;
    done_.notify_all();
    if (shown) {
      w->presented++;
      if (w->costCount == w->costs.size()) {
        std::move(w->costs.begin() + 1, w->costs.end(), w->costs.begin());
        w->costCount--;
      }
      w->costs[w->costCount++] = cost;
    } else if (!w->failed) {
      w->failed = true;
      log("render thread: a window cannot be drawn on; it stays dark");
    }
  }
  if (ready) gpu::Context::shared().makeCurrent();
  windows_.clear();
  lock.unlock();
  eglMakeCurrent(context.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace pg
