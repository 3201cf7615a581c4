/*
 * Holds the program's end of one plugin connection: the plugin's state and buffer releases come
 * in, buffer descriptors and frame numbers go out. The first reported state or a new pixel size
 * leads to a fresh buffer set once an exchange is attached, and the set is published to the render
 * side only after the plugin was sent it. sendFinished then announces the buffers that became
 * ready. A closed or malformed stream and a failed send of buffers or frames end in drop, which
 * acts once and lets the observer know from the event loop.
 */
#include "desktop/plasma/plugin_link.h"

#include <QTimer>
#include <cmath>

#include "platform/log/log.h"

namespace pg::plasma {

// Rounds to the nearest pixel: 1707 logical at scale 1.5 is 2560.5 and gives 2561. A reported size
// of 0 still gives 1, so buffers never have an empty side.
int PluginLink::Info::pixelWidth() const {
  return std::max(1, int(std::lround(width * scale)));
}
int PluginLink::Info::pixelHeight() const {
  return std::max(1, int(std::lround(height * scale)));
}

PluginLink::PluginLink(Fd socket, Observer& observer)
    : observer_(observer),
      socket_(std::move(socket)),
      notifier_(socket_.get(), QSocketNotifier::Read) {
  connect(&notifier_, &QSocketNotifier::activated, this, [this] { readAll(); });
}

PluginLink::~PluginLink() = default;

void PluginLink::readAll() {
  PG_CHECK_THREAD(mainThread_);
  if (dropped_) return;
  std::string why;
  const Received r = readWaiting(
      socket_.get(),
      [this](const Message& m, Fd(&)[kBufferCount]) {
        switch (static_cast<Kind>(m.kind)) {
          case Kind::kState:
            onState(m);
            break;
          case Kind::kRelease:
            if (exchange_ && exchange_->release(m.generation, m.buffer))
              observer_.linkReleased(this);
            break;
          default:
            drop("the plugin sent a message only the program sends");
        }
        // A state message can drop the link too, when its new buffers cannot be made or sent.
        return !dropped_;
      },
      why);
  if (r == Received::kClosed) drop("plasmashell closed it");
  if (r == Received::kInvalid) drop("bad message from the plugin: " + why);
}

void PluginLink::drop(const std::string& why) {
  if (dropped_) return;
  dropped_ = true;
  // A closed socket stays readable, so the notifier would fire again and again until the link is
  // deleted.
  notifier_.setEnabled(false);
  log("plasma: wallpaper plugin" + (info_ ? " on " + info_->screen : std::string()) +
      " gone: " + why);
  if (exchange_) {
    // The exchange is shared and outlives this reference; without the null its other holders would
    // go on using this link's buffers.
    exchange_->publish(nullptr);
    exchange_.reset();
  }
  // Told after the current read returns: the observer deletes the link.
  QTimer::singleShot(0, this, [this] { observer_.linkGone(this); });
}

void PluginLink::onState(const Message& m) {
  Info next;
  next.screen = screenName(m);
  next.x = m.x;
  next.y = m.y;
  next.width = m.width;
  next.height = m.height;
  // The scale travels in steps of 1/120: 150 means 1.25.
  next.scale = m.scale120 / 120.0;
  next.shown = m.shown != 0;
  if (info_ && *info_ == next) return;
  info_ = next;
  // Compares pixels, not logical sizes: going from 1000 at scale 2 to 2000 at scale 1 keeps the
  // buffers, as does a mere move.
  if (exchange_ && (next.pixelWidth() != bufferWidth_ || next.pixelHeight() != bufferHeight_))
    makeBuffers();
  observer_.linkChanged(this);
}

void PluginLink::attach(std::shared_ptr<FrameExchange> exchange) {
  PG_CHECK_THREAD(mainThread_);
  if (exchange == exchange_) return;
  if (exchange_) exchange_->publish(nullptr);
  exchange_ = std::move(exchange);
  // Pixel sizes are at least 1, so 0 matches none and the next changed state makes buffers.
  bufferWidth_ = bufferHeight_ = 0;
  if (exchange_ && info_) makeBuffers();
}

void PluginLink::makeBuffers() {
  std::string why;
  auto set = exchange_->make(info_->pixelWidth(), info_->pixelHeight(), why);
  if (!set) {
    drop("no frame buffers: " + why);
    return;
  }
  Message m = makeMessage(Kind::kBuffers);
  m.pixelWidth = uint32_t(set->width);
  m.pixelHeight = uint32_t(set->height);
  m.stride = set->stride;
  m.generation = set->generation;
  const int fds[kBufferCount] = {set->memory[0].fd(), set->memory[1].fd()};
  if (!sendMessage(socket_.get(), m, fds, kBufferCount)) {
    drop("the plugin does not take its buffers");
    return;
  }
  bufferWidth_ = set->width;
  bufferHeight_ = set->height;
  // Published last: a frame finished earlier could be announced for buffers the plugin does not
  // have. The sizes are read before the set is moved away.
  exchange_->publish(std::move(set));
}

void PluginLink::sendFinished() {
  PG_CHECK_THREAD(mainThread_);
  if (!exchange_ || dropped_) return;
  const auto set = exchange_->current();
  for (int index : exchange_->takeReady()) {
    Message m = makeMessage(Kind::kFrame);
    m.generation = set->generation;
    m.buffer = uint32_t(index);
    m.serial = set->serials[index].load();
    if (!sendMessage(socket_.get(), m)) {
      drop("the plugin does not take frames");
      return;
    }
    framesSent_++;
  }
}

void PluginLink::sendStop() {
  if (!dropped_) sendMessage(socket_.get(), makeMessage(Kind::kStop));
}

}  // namespace pg::plasma
