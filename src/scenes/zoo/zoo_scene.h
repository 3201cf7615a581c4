#pragma once
#include <functional>
#include <memory>

#include "platform/layers/surface_layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"
#include "scenes/zoo/zoo_frame.h"
#include "scenes/zoo/zoo_world.h"

namespace pg {

// A sunny zoo panorama: savanna animals behind a wooden fence, lions, penguins,
// flamingos, a panda, kangaroos, monkeys and a red panda in front, birds overhead.
// The world steps 30 times a second while `active` says so and stands still
// otherwise; each step encodes one GPU frame (background, the animals behind, the
// fence layer, the animals in front).
class ZooScene : public Scene {
 public:
  static constexpr double kFps = 30;

  // Places the cast, draws a black first frame and starts the step timer on
  // the services' loop.
  ZooScene(Display& display, const SceneServices& services, std::function<bool()> active);
  ZooScene(const ZooScene&) = delete;
  ZooScene& operator=(const ZooScene&) = delete;

  void refresh(bool) override {}
  void stop() override;

  // One step of the timer, when alive and active: 1/30 s on, fading in over 1.5 s.
  void tick();
  // A step of any length, whatever `active` says.
  void frame(float dt);
  // Encodes the current world into the surface.
  void draw();

  double clock() const { return clock_; }
  float opacity() const { return opacity_; }
  bool alive() const { return alive_; }
  ZooWorld& world() { return world_; }
  const ZooDrawList& drawList() const { return list_; }
  const std::shared_ptr<SurfaceLayer>& surface() const { return surface_; }
  ZooUniforms uniforms() const;

 private:
  void step(float dt, float fade);

  Display& display_;
  std::function<bool()> active_;
  RunLoop& loop_;
  bool alive_ = true;
  bool emptyDisplay_ = false;  // set while the world is made, so declared before it
  std::shared_ptr<SurfaceLayer> surface_;
  Timer timer_;
  ZooWorld world_;
  ZooDrawList list_;
  double clock_ = 0;
  float opacity_ = 0;
};

}  // namespace pg
