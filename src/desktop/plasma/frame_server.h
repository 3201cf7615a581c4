#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>
#include <vector>

#include "desktop/plasma/frame_channel.h"
#include "desktop/plasma/plugin_link.h"
#include "platform/thread/thread_checker.h"

namespace pg::plasma {

// The program's end of the frame channel: a socket in the user's private runtime
// folder that each wallpaper plugin connects to, one PluginLink per plugin.
// Connections from another user are refused. Main thread only.
class FrameServer : public QObject, public PluginLink::Observer {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    // A plugin came, went, or changed what it reports.
    virtual void pluginsChanged() = 0;
    // A plugin is done with one of its buffers.
    virtual void pluginReleased(PluginLink* link) = 0;
  };

  // Listens at `path` (see socketPath); not listening(), logged, when it cannot.
  FrameServer(const std::string& path, Observer& observer);
  ~FrameServer() override;

  bool listening() const { return bool(socket_); }
  const std::vector<std::unique_ptr<PluginLink>>& links() const { return links_; }
  // Tells every plugin the program stops on purpose, then closes the socket.
  void stop();

 private:
  void accept();
  void linkChanged(PluginLink* link) override;
  void linkGone(PluginLink* link) override;
  void linkReleased(PluginLink* link) override { observer_.pluginReleased(link); }

  std::string path_;
  Observer& observer_;
  Fd socket_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::unique_ptr<PluginLink>> links_;
  ThreadChecker mainThread_;
};

}  // namespace pg::plasma
