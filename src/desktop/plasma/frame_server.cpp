/*
 * Accepts plugin connections on the listening socket and owns one PluginLink for each. The
 * notifier's signal leads to accept(), and what the links report is passed on to the observer,
 * which looks through links() again. stop() ends it all and may run twice, since the destructor
 * calls it too.
 */
#include "desktop/plasma/frame_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/log/log.h"

namespace pg::plasma {

namespace {
// More plugins than any desktop has screens means something is wrong.
constexpr size_t kMaxLinks = 32;
}  // namespace

FrameServer::FrameServer(const std::string& path, Observer& observer)
    : path_(path), observer_(observer) {
  std::string why;
  socket_ = listenAt(path, why);
  if (!socket_) {
    log("plasma: no frame socket: " + why);
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { accept(); });
}

FrameServer::~FrameServer() {
  stop();
}

void FrameServer::stop() {
  PG_CHECK_THREAD(mainThread_);
  for (auto& link : links_) link->sendStop();
  links_.clear();
  // The notifier goes before the descriptor it watches is closed.
  notifier_.reset();
  if (socket_) {
    socket_.reset();
    unlink(path_.c_str());
  }
}

void FrameServer::accept() {
  PG_CHECK_THREAD(mainThread_);
  // One signal may stand for several waiting peers, so this accepts until accept4 fails; the
  // socket is non-blocking, so an empty queue ends the loop. A refused peer is closed as its Fd
  // leaves scope.
  for (;;) {
    Fd peer(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) return;
    std::string why;
    if (!peerIsSelf(peer.get(), why)) {
      log("plasma: refused a frame connection: " + why);
      continue;
    }
    if (links_.size() >= kMaxLinks) {
      log("plasma: refused a frame connection: too many plugins");
      continue;
    }
    links_.push_back(std::make_unique<PluginLink>(std::move(peer), *this));
  }
}

void FrameServer::linkChanged(PluginLink*) {
  observer_.pluginsChanged();
}

void FrameServer::linkGone(PluginLink* link) {
  PG_CHECK_THREAD(mainThread_);
  auto it =
      std::find_if(links_.begin(), links_.end(), [link](const auto& l) { return l.get() == link; });
  if (it == links_.end()) return;
  // Kept until the windows have let go of it.
  std::unique_ptr<PluginLink> gone = std::move(*it);
  // Out of the list before the observer is told, so its search no longer finds this link.
  links_.erase(it);
  observer_.pluginsChanged();
}

}  // namespace pg::plasma
