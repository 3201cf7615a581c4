#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/plasma/frame_channel.h"
#include "desktop/plasma/frame_exchange.h"
#include "platform/thread/thread_checker.h"

namespace pg::plasma {

// One wallpaper plugin in plasmashell as the program sees it: the screen it
// shows, its size and scale and whether it is shown, and the frames that go to
// it. Main thread only. A peer that sends anything malformed is dropped.
class PluginLink : public QObject {
 public:
  struct Info {
    std::string screen;
    int x = 0, y = 0, width = 0, height = 0;  // logical
    double scale = 1;
    bool shown = false;
    int pixelWidth() const;
    int pixelHeight() const;
    bool operator==(const Info&) const = default;
  };
  class Observer {
   public:
    virtual ~Observer() = default;
    // What the plugin reports changed (or it reported for the first time).
    virtual void linkChanged(PluginLink* link) = 0;
    // The plugin went away or was dropped; the link is deleted right after.
    virtual void linkGone(PluginLink* link) = 0;
    // The plugin is done with a buffer: a frame waiting for one may go.
    virtual void linkReleased(PluginLink* link) = 0;
  };

  // `socket` is connected and its peer checked.
  PluginLink(Fd socket, Observer& observer);
  ~PluginLink() override;

  const std::optional<Info>& info() const { return info_; }
  // Frames drawn for this link go through `exchange` (null: none); buffers of
  // the plugin's size are made and sent now and whenever that size changes.
  void attach(std::shared_ptr<FrameExchange> exchange);
  // Sends what the render thread finished since (called on the main thread).
  void sendFinished();
  // The program stops serving on purpose: the plugin will not start it again.
  void sendStop();
  uint64_t framesSent() const { return framesSent_; }

 private:
  void readAll();
  void drop(const std::string& why);
  void onState(const Message& m);
  void makeBuffers();

  Observer& observer_;
  Fd socket_;
  QSocketNotifier notifier_;
  std::optional<Info> info_;
  std::shared_ptr<FrameExchange> exchange_;
  int bufferWidth_ = 0, bufferHeight_ = 0;
  uint64_t framesSent_ = 0;
  bool dropped_ = false;
  ThreadChecker mainThread_;
};

}  // namespace pg::plasma
