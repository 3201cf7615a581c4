#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "desktop/plasma/frame_exchange.h"
#include "desktop/wallpaper_window.h"
#include "platform/time/run_loop.h"

namespace pg::plasma {

class PluginLink;

// The wallpaper of one screen on Plasma: the render thread draws it offscreen
// and the plugin plasmashell shows on that screen displays it, under Plasma's
// icons and panels. Without a plugin on its screen, or while the plugin is not
// shown (a fullscreen window, another activity), it counts as covered and draws
// nothing. The next frame waits until the render thread finished the last, and
// while the plugin holds both buffers, until it gives one back.
class PlasmaWindow : public WallpaperWindow {
 public:
  // The backend, as its windows see it.
  class Owner {
   public:
    virtual ~Owner() = default;
    // A window was shown or hidden (the wallpaper is switched by it).
    virtual void shownChanged() = 0;
    virtual void windowGone(PlasmaWindow* window) = 0;
  };

  PlasmaWindow(WindowHost& host, Owner& owner, const std::shared_ptr<Display>& display,
               std::string screen);
  ~PlasmaWindow() override;

  const std::string& screen() const { return screen_; }
  // The plugin showing this screen (null: none); called again when it reports.
  void setLink(PluginLink* link);
  PluginLink* link() const { return link_; }
  // The plugin freed a buffer.
  void bufferFreed();
  // The controller wants it shown.
  bool wanted() const { return front() && !isShutDown(); }

 protected:
  void showNative() override;
  void hideNative() override;
  bool nativeVisible() const override { return true; }
  void destroyNative() override;

 private:
  // Why the window counts as hidden, beside the shell's own.
  static constexpr unsigned kNoPlugin = kCovered << 1;
  static constexpr unsigned kNotShown = kCovered << 2;

  void update();
  void frameFinished();

  Owner& owner_;
  std::string screen_;
  QObject wake_;  // where the render thread's "frame finished" is queued
  std::shared_ptr<FrameExchange> exchange_;
  PluginLink* link_ = nullptr;
  Timer heldTimer_;
};

}  // namespace pg::plasma
