#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/layers/layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/fireworks/burst_patterns.h"
#include "scenes/fireworks/star.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// Fireworks over a dark skyline: a still night sky drawn once, and an endless
// show of shells every 1.4 to 3.6 s, now and then a salvo of four to seven or a
// fan of comets. Every launch builds its layers with key-frame animations up
// front, so the scene does no work per frame.
//
// Launches and animations keep to the display's clock: a launch begins at the
// content layer's time, a paused display freezes whatever is in flight and
// launches nothing, and a burst's container is taken down when its life (+ 0.5 s)
// has passed on that clock, so a burst frozen mid-air finishes after a resume.
class FireworksScene : public Scene {
 public:
  using Star = fireworks::Star;

  // Adds the sky to the display's content and starts the show on
  // the services' loop.
  FireworksScene(Display& display, const SceneServices& services, std::function<bool()> active);
  ~FireworksScene() override;
  FireworksScene(const FireworksScene&) = delete;
  FireworksScene& operator=(const FireworksScene&) = delete;

  // Launches ask `active` when they fall due instead.
  void refresh(bool) override {}
  // Ends the show: the next step ends the chain, delayed shells are dropped.
  // Bursts in flight finish and go away on time.
  void stop() override;
  bool alive() const { return alive_; }

  double scale() const { return scale_; }
  double groundY() const;
  // The content layer's time, which stops while the display is paused.
  double now() const;

  // One shell now (a random pattern, or the one given), whatever `active` says;
  // returns its container.
  std::shared_ptr<Layer> shell();
  std::shared_ptr<Layer> shell(fireworks::Pattern pattern);
  // A comet fan now, whatever `active` says.
  std::shared_ptr<Layer> cometFan();

  const std::shared_ptr<Layer>& background() const { return background_; }
  // Launches so far: shells and comet fans.
  int shellsLaunched() const { return shells_; }
  int fansLaunched() const { return fans_; }
  // Shells waiting in a salvo or after a fan.
  size_t pendingLaunches() const { return pending_.size(); }

 private:
  void schedule(double after);
  void step();
  // Runs `action` after `seconds` if the scene is still alive and active then.
  void later(std::function<void()> action, double seconds);
  // A container of the display's size with what `build` puts in it, on top of
  // the content, taken down `life` + 0.5 s later on the display's clock.
  std::shared_ptr<Layer> container(double life, const std::function<void(Layer&)>& build);
  void armRemoval(uint64_t id);

  Display& display_;
  std::function<bool()> active_;
  RunLoop& loop_;
  Random& random_;
  bool alive_ = true;
  double scale_ = 1;
  fireworks::BurstMaker maker_;
  std::shared_ptr<Layer> background_;
  Timer step_;
  uint64_t serial_ = 0;
  std::map<uint64_t, Timer> pending_;
  struct Removal {
    std::weak_ptr<Layer> layer;
    double due = 0;  // content time
    Timer timer;
  };
  std::map<uint64_t, Removal> removals_;
  int shells_ = 0;
  int fans_ = 0;
};

}  // namespace pg
