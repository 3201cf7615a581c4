#include "platform/compositor/render_thread.h"

#include "platform/compositor/compositor_gl.h"
#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/log/log.h"

namespace pg {

RenderThread::RenderThread() {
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

void RenderThread::run() {
  gpu::Context& context = gpu::Context::shared();
  const bool ready = context.ok() && context.makeCurrent();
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
    if (ready && w->sink && w->sink->makeCurrent()) {
      w->gl->execute(w->lists[slot], w->sink->framebuffer());
      shown = w->sink->present();
    }

    lock.lock();
    w->states[slot] = Slot::free;
    done_.notify_all();
    if (shown) {
      w->presented++;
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
