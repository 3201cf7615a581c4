/*
 * Runs the endless show on loop timers: step() launches something and books the next step, later()
 * holds delayed shells, and container() hangs a launch on the display and books its removal.
 * Animations and removals count in now(), the content layer's time, which a pause stops;
 * armRemoval() waits again when a timer fires ahead of that clock. Both maps take their keys from
 * serial_. stop() ends the launches but leaves the removals running, while the destructor takes
 * the bursts down itself.
 */
#include "scenes/fireworks/fireworks_scene.h"

#include <algorithm>
#include <utility>

#include "platform/log/log.h"
#include "scenes/fireworks/night_sky.h"
#include "scenes/fireworks/shell_effects.h"
#include "scenes/fireworks/show_layout.h"

namespace pg {

namespace {
// How long a burst's container outlives its life.
constexpr double kRemovalGrace = 0.5;
// While the display is paused a due removal looks again this often at least.
constexpr double kMinRemovalWait = 0.25;
}  // namespace

// Members are initialised in the header's order, so random_ and scale_ must stay declared ahead of
// maker_, which is built from them.
FireworksScene::FireworksScene(Display& display, const SceneServices& services,
                               std::function<bool()> active)
    : display_(display),
      active_(std::move(active)),
      loop_(services.loop),
      random_(services.random),
      scale_(fireworks::sceneScale(display.bounds().height)),
      maker_(random_, scale_),
      background_(Layer::make()) {
  background_->setFrame(display_.bounds());
  background_->setContentsScale(display_.scale());
  if (auto sky =
          fireworks::drawNightSky(display_.bounds().size(), display_.scale(), scale_, random_))
    background_->setContents(std::make_shared<const Bitmap>(std::move(*sky)));
  else
    log("fireworks: no picture for the night sky; the show runs over the plain background");
  // Added first, so every container added later lies above the sky.
  display_.content()->addSublayer(background_);
  schedule(1);
}

FireworksScene::~FireworksScene() {
  // The timer closures hold a bare `this`, so none may outlast the scene.
  step_.invalidate();
  pending_.clear();
  // The removal timers die with the scene; take their bursts down now.
  for (auto& [id, r] : removals_)
    if (auto l = r.layer.lock()) l->removeFromSuperlayer();
  removals_.clear();
}

void FireworksScene::stop() {
  alive_ = false;
  pending_.clear();
}

double FireworksScene::groundY() const {
  return fireworks::groundLine(display_.bounds().height);
}

double FireworksScene::now() const {
  return display_.content()->localTime();
}

void FireworksScene::schedule(double after) {
  step_ = loop_.after(after, [this] { step(); });
}

void FireworksScene::step() {
  if (!alive_) return;
  // The chain goes on while the scene is inactive, so a launch follows within 3.6 s once it is
  // active again.
  const double gap = random_.uniform(1.4, 3.6);
  double next = gap;
  // An empty function counts as inactive; calling it would throw.
  if (active_ && active_()) {
    // One draw decides: 15 % salvo, 12 % comet fan, 73 % single shell.
    const double r = random_.unit();
    if (r < 0.15) {
      const int n = 4 + static_cast<int>(random_.below(4));
      // Each delay has its own draw, so neighbours may swap: the third shell comes after 0.5 to
      // 0.9 s, the fourth after 0.75 to 1.35 s.
      for (int k = 0; k < n; k++) later([this] { shell(); }, k * random_.uniform(0.25, 0.45));
      // Leaves room for the salvo: with seven shells the last is launched by 2.7 s, and the next
      // step comes 4.45 s plus the gap after this one.
      next = gap + 0.35 * n + 2;
    } else if (r < 0.27) {
      cometFan();
      if (random_.bit()) later([this] { shell(); }, 0.6);
      next = gap + 1.5;
    } else {
      shell();
    }
  }
  schedule(next);
}

void FireworksScene::later(std::function<void()> action, double seconds) {
  const uint64_t id = ++serial_;
  pending_[id] = loop_.after(seconds, [this, id, action = std::move(action)]() mutable {
    // The timer's closure goes with its map entry: keep the action alive.
    auto run = std::move(action);
    pending_.erase(id);
    // Asked when the delay ends, so a scene that turns inactive during a salvo drops the remaining
    // shells and does not make up for them.
    if (alive_ && active_ && active_()) run();
  });
}

std::shared_ptr<Layer> FireworksScene::container(double life,
                                                 const std::function<void(Layer&)>& build) {
  auto c = Layer::make();
  c->setFrame(display_.bounds());
  // Built apart and added whole: one change for the tree instead of hundreds.
  build(*c);
  display_.content()->addSublayer(c);
  const uint64_t id = ++serial_;
  // The entry holds the layer weakly, so it does not keep a container alive that was removed by
  // other means. It must exist before armRemoval(), which looks it up by id.
  removals_[id] = {c, now() + life + kRemovalGrace, {}};
  armRemoval(id);
  return c;
}

void FireworksScene::armRemoval(uint64_t id) {
  Removal& r = removals_[id];
  // With 0.1 s left the timer still waits 0.25 s. Without that floor, a pause just before the due
  // time would make it fire again and again at ever the same short wait.
  const double wait = std::max(r.due - now(), kMinRemovalWait);
  r.timer = loop_.after(wait, [this, id] {
    auto it = removals_.find(id);
    if (it == removals_.end()) return;
    // Not yet due on the display's clock: it was paused meanwhile.
    if (now() < it->second.due) return armRemoval(id);
    if (auto l = it->second.layer.lock()) l->removeFromSuperlayer();
    removals_.erase(it);
  });
}

std::shared_ptr<Layer> FireworksScene::shell() {
  return shell(fireworks::patternFor(static_cast<int>(random_.below(100))));
}

std::shared_ptr<Layer> FireworksScene::shell(fireworks::Pattern pattern) {
  const Rect b = display_.bounds();
  const double x = random_.uniform(0.12 * b.width, 0.88 * b.width);
  const fireworks::BurstBand band =
      fireworks::burstBand(b.height, display_.menuBarHeight(), scale_);
  const double y = random_.uniform(band.lo, band.hi);
  const double rise = random_.uniform(1.3, 1.9);
  shells_++;
  // Read once, so that the lift, the flash and the burst count from the same moment.
  const double t = now();
  // The rise comes on top of 5 s for the burst, whose longest star lives 4.4 s. Capturing by
  // reference works because container() calls the builder before it returns.
  return container(5 + rise, [&](Layer& c) {
    fireworks::lift(c, {x, y}, rise, t, groundY(), scale_, random_);
    const double burst = t + rise;
    fireworks::flash(c, {x, y}, burst, scale_);
    maker_.burst(pattern, c, {x, y}, burst);
  });
}

std::shared_ptr<Layer> FireworksScene::cometFan() {
  fans_++;
  const double t = now();
  // A staggered fan of nine with a crossette on the last comet ends at 0.96 + 1.85 + 1.2 = 4.01 s,
  // well within the 6 s.
  return container(6,
                   [&](Layer& c) { maker_.cometFan(c, display_.bounds().size(), groundY(), t); });
}

}  // namespace pg
