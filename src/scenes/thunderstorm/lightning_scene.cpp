/*
 * Lightning runs as a chain of one-shot timers: `schedule` waits a random time, strikes if
 * `active` agrees and then queues itself again. A strike adds two layers, starts their flashes and
 * files a `Removal` that later takes them down. Waiting strikes and waiting removals sit in
 * separate maps, so `stop` can drop the first and leave the second running, while the destructor
 * empties both. Both maps take their ids from `serial_`.
 */
#include "scenes/thunderstorm/lightning_scene.h"

#include <utility>

#include "scenes/thunderstorm/sky.h"

namespace pg {

namespace {
// Seconds a bolt stays in the tree after its flash has ended.
constexpr double kRemovalGrace = 0.2;
}  // namespace

LightningScene::LightningScene(Display& display, const SceneServices& services,
                               std::function<bool()> active)
    : display_(display),
      active_(std::move(active)),
      loop_(services.loop),
      random_(services.random),
      sky_(lightning::makeSky(display_.bounds(), display_.scale())) {
  display_.content()->addSublayer(sky_);
  schedule();
}

LightningScene::~LightningScene() {
  pending_.clear();
  // The removal timers die with the scene; take their bolts down now.
  for (auto& [id, r] : removals_) {
    if (auto l = r.main.lock()) l->removeFromSuperlayer();
    if (auto l = r.side.lock()) l->removeFromSuperlayer();
  }
  removals_.clear();
}

void LightningScene::stop() {
  alive_ = false;
  pending_.clear();
}

void LightningScene::later(double delay, std::function<void()> fn) {
  const uint64_t id = ++serial_;
  pending_[id] = loop_.after(delay, [this, id, fn = std::move(fn)] {
    pending_.erase(id);
    fn();
  });
}

void LightningScene::schedule() {
  later(random_.uniform(0.4, 3.5), [this] {
    if (!alive_) return;
    // An empty `active` counts as a no, so nothing strikes, yet the chain goes on below.
    if (active_ && active_()) {
      strike();
      if (random_.unit() < 0.25) {
        // The second strike asks `active` again, since the answer may change during the wait.
        later(random_.uniform(0.5, 0.9), [this] {
          if (alive_ && active_ && active_()) strike();
        });
      }
    }
    // Queued even when nothing struck, because `refresh` does nothing and no other call would
    // restart the chain. The new delay runs from now, so a next strike after 0.4 s can come before
    // a second one due after 0.5 s.
    schedule();
  });
}

lightning::BoltLayers LightningScene::strike() {
  return strike(lightning::drawBolt(random_, display_.bounds().size()));
}

lightning::BoltLayers LightningScene::strike(const lightning::Bolt& bolt) {
  const Rect bounds = display_.bounds();
  // One start time serves the bolt's layers and both flashes, which keeps them in step.
  const double t0 = display_.content()->localTime();
  lightning::BoltLayers layers = lightning::buildBoltLayers(bolt, bounds, t0);
  const auto& content = display_.content();
  content->addSublayer(layers.side);
  content->addSublayer(layers.main);
  layers.main->addAnimation(lightning::flashAnimation(bolt.flash.main, bolt.flash.total, t0),
                            "light");
  layers.side->addAnimation(lightning::flashAnimation(bolt.flash.side, bolt.flash.total, t0),
                            "light");

  // Wall-clock, not layer time: a paused display must not keep bolts forever.
  const uint64_t id = ++serial_;
  Removal& r = removals_[id];
  // The removal holds weak references, so it does not keep layers alive that the tree has already
  // let go.
  r.main = layers.main;
  r.side = layers.side;
  r.timer = loop_.after(bolt.flash.total + kRemovalGrace, [this, id] {
    auto it = removals_.find(id);
    if (it == removals_.end()) return;
    if (auto l = it->second.main.lock()) l->removeFromSuperlayer();
    if (auto l = it->second.side.lock()) l->removeFromSuperlayer();
    removals_.erase(it);
  });
  return layers;
}

}  // namespace pg
