#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "app/desktop.h"
#include "desktop/frame_pacer.h"
#include "platform/compositor/render_thread.h"
#include "platform/thread/thread_checker.h"

namespace pg {

class FrameBudget;
class RunLoop;
class WallpaperWindow;

// What every wallpaper window needs from the shell that made it. Main thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Where frames are drawn; null when there is no GPU (the window stays dark).
  virtual RenderThread* renderThread() = 0;
  // What every window's frames may cost together.
  virtual FrameBudget& frameBudget() = 0;
  // The main thread's loop, which paces the frames.
  virtual RunLoop& loop() = 0;
  virtual void windowMade(WallpaperWindow& window) = 0;
  // Not called for a window shut down first.
  virtual void windowGone(WallpaperWindow& window) = 0;
};

// The wallpaper window of one display, whatever the window system: it records the
// display's frames and hands them to the render thread (FramePacer), attaches its
// surface to the render thread and takes it back, and keeps what hides it. A
// backend's subclass makes the native surface, gives `attachSurface` the factory
// of its render sink, and says what covers it. Main thread only.
class WallpaperWindow : public DisplayWindow {
 public:
  ~WallpaperWindow() override;
  WallpaperWindow(const WallpaperWindow&) = delete;
  WallpaperWindow& operator=(const WallpaperWindow&) = delete;

  void show() final;
  void hide() final;
  bool isVisible() const final;
  bool pictureShown() const final { return isVisible() && framesPresented() > 0; }
  bool isOccluded() const final;
  void setOcclusionChanged(std::function<void()> handler) final;
  void requestRedraw() final;
  // The window system lost part of the window: shown again from the kept
  // picture at once, without waiting for the scene's next frame.
  void exposed();
  FramePace framePace() const final;

  // Told by the backend: other windows (or a fullscreen one) hide all of it.
  void setCovered(bool covered) { setOccludedBy(kCovered, covered); }
  // Takes the surface away for good (the desktop is going); the window then stays
  // dark and never calls its host again.
  void shutdown();

  bool hasSurface() const;
  // Frames recorded and handed to the render thread.
  uint64_t framesDrawn() const;
  // Frames the render thread has swapped onto the window.
  uint64_t framesPresented() const;
  // The last frame the render thread drew here, for a still; empty when none was
  // drawn or it does not come within `timeout`.
  Image lastFrame(std::chrono::milliseconds timeout);

 protected:
  // Why a window counts as hidden; a backend adds its own bits above these.
  static constexpr unsigned kCovered = 1u << 0;

  WallpaperWindow(WindowHost& host, const std::shared_ptr<Display>& display);

  // The backend's part of show and hide; `shown()` is already set.
  virtual void showNative() = 0;
  virtual void hideNative() = 0;
  // The native surface is there to be seen.
  virtual bool nativeVisible() const = 0;
  // Lets go of the native surface: first `detachSurface`, then the surface itself.
  virtual void destroyNative() = 0;
  // The picture is about to go (hidden, or the program ends), its surface and last
  // frame still there.
  virtual void stopping() {}

  // Hands the surface to the render thread; `makeSink` runs there, once the context
  // exists. Frames follow the display's tree from now on.
  void attachSurface(RenderThread::SinkFactory makeSink);
  // Takes it back; waits for a frame in flight, so the native surface may go next.
  void detachSurface();
  void setPixelSize(int widthPx, int heightPx, double scale);
  // Frames are drawn only while the pacer is shown.
  void setDrawing(bool drawing);
  void setOccludedBy(unsigned reason, bool occluded);
  // Clears a reason without news (the window is being hidden anyway).
  void forgetOccluder(unsigned reason) { occluders_ &= ~reason; }

  // The front is what the controller asked for: shown and not yet hidden.
  bool front() const { return front_; }
  bool isShutDown() const { return shutDown_; }
  std::shared_ptr<Display> display() const { return display_.lock(); }
  WindowHost& host() const { return host_; }
  FramePacer& pacer() { return pacer_; }
  const FramePacer& pacer() const { return pacer_; }
  const ThreadChecker& mainThread() const { return mainThread_; }

 private:
  WindowHost& host_;
  std::weak_ptr<Display> display_;
  FramePacer pacer_;
  std::function<void()> occlusionChanged_;
  unsigned occluders_ = 0;
  bool front_ = false;
  bool shutDown_ = false;
  ThreadChecker mainThread_;
};

}  // namespace pg
