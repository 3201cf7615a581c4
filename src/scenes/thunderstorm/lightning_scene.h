#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"
#include "scenes/thunderstorm/bolt.h"

namespace pg {

// A night sky in which lightning strikes every 0.4 to 3.5 s, now and then twice in
// quick succession. Each bolt is a fresh fractal with side branches, drawn as shape
// layers revealed top down and flashed by key-frame animations, so nothing is
// computed per frame. Bolts follow the display's clock (a paused display freezes
// them), but each is removed total + 0.2 s of run-loop time after it struck.
class LightningScene : public Scene {
 public:
  using Branch = lightning::Branch;

  // Adds the sky to the display's content and starts the strike chain on
  // the services' loop.
  LightningScene(Display& display, const SceneServices& services, std::function<bool()> active);
  ~LightningScene() override;
  LightningScene(const LightningScene&) = delete;
  LightningScene& operator=(const LightningScene&) = delete;

  // Scenes ask `active` when a strike falls due instead.
  void refresh(bool) override {}
  // Ends the chain for good: pending strikes are dropped. Bolts already on screen
  // still finish and go away on time; the display clears the sky.
  void stop() override;
  bool alive() const { return alive_; }

  // One bolt now, whatever `active` says; returns its containers.
  lightning::BoltLayers strike();
  // Strikes a given bolt now (drawn for this display's size).
  lightning::BoltLayers strike(const lightning::Bolt& bolt);

  const std::shared_ptr<Layer>& sky() const { return sky_; }

 private:
  void schedule();
  // Runs `fn` after `delay` seconds unless the scene is gone by then.
  void later(double delay, std::function<void()> fn);

  Display& display_;
  std::function<bool()> active_;
  RunLoop& loop_;
  Random& random_;
  bool alive_ = true;
  std::shared_ptr<Layer> sky_;
  // Pending strikes and re-strikes (dropped by stop()).
  uint64_t serial_ = 0;
  std::map<uint64_t, Timer> pending_;
  // Bolts waiting to be taken down; kept past stop() so they do not linger.
  struct Removal {
    std::weak_ptr<Layer> main;
    std::weak_ptr<Layer> side;
    Timer timer;
  };
  std::map<uint64_t, Removal> removals_;
};

}  // namespace pg
