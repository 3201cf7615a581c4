#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/deepsea/creature.h"
#include "scenes/deepsea/depth_gauge.h"
#include "scenes/deepsea/sea_encoder.h"
#include "scenes/deepsea/sea_life.h"
#include "scenes/deepsea/sea_resources.h"
#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// The view from a research vehicle sinking slowly through dark water at about a
// thousand metres: marine snow drifting past, glowing animals that fade in, drift
// or swim across and leave, and a depth and temperature gauge in the lower left.
// The world moves in fixed steps of 1/30 s, only while `active` holds; a paused
// scene resumes exactly where it stopped.
class DeepSeaScene : public Scene {
 public:
  using Creature = deepsea::Creature;
  static constexpr double kStep = 1.0 / 30;

  // Adds the picture and the gauge to the display's content, fills the first
  // screenful ("testShark" in the settings adds an oarfish and a submersible),
  // draws the first, black frame and starts the step timer on the services' loop.
  DeepSeaScene(Display& display, const SceneServices& services, std::function<bool()> active);
  DeepSeaScene(const DeepSeaScene&) = delete;
  DeepSeaScene& operator=(const DeepSeaScene&) = delete;

  // The scene asks `active` on every step instead.
  void refresh(bool) override {}
  // For good: the timer goes and nothing advances any more.
  void stop() override;
  void freeAreaChanged() override { placeGauge(); }
  double frameRate() const override { return 1 / kStep; }
  bool alive() const { return alive_; }

  // One timer firing: a step of kStep when alive and active.
  void tick();
  // Advances the clock, camera, fade and creatures by `dt`, then draws and
  // refreshes the gauge.
  void frame(double dt);

  double clock() const { return clock_; }
  double camY() const { return camY_; }
  double camZ() const { return camZ_; }
  float opacity() const { return opacity_; }
  deepsea::SeaLife& life() { return life_; }
  const deepsea::SeaLife& life() const { return life_; }
  const deepsea::SeaEncoder& encoder() const { return encoder_; }
  const deepsea::SeaResources& resources() const { return resources_; }
  const std::shared_ptr<SurfaceLayer>& surface() const { return surface_; }
  const std::shared_ptr<TextLayer>& gauge() const { return gauge_; }

 private:
  void placeGauge();
  void draw();
  void updateGauge();

  Display& display_;
  std::function<bool()> active_;
  RunLoop& loop_;
  Random& random_;
  bool alive_ = true;
  std::shared_ptr<SurfaceLayer> surface_;
  std::shared_ptr<TextLayer> gauge_;
  Timer timer_;
  deepsea::SeaResources resources_;
  deepsea::SeaLife life_;
  deepsea::SeaEncoder encoder_;
  double clock_ = 0;
  double camY_ = 0;
  double camZ_ = 0;
  float opacity_ = 0;
  std::optional<deepsea::GaugeReading> lastReading_;
  std::string lastGauge_;
};

}  // namespace pg
