#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "platform/layers/layer.h"
#include "platform/layers/surface_layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"
#include "scenes/stars/airplane.h"
#include "scenes/stars/comet.h"
#include "scenes/stars/meteor.h"
#include "scenes/stars/sky_math.h"
#include "scenes/stars/star_list.h"
#include "scenes/stars/star_pipeline.h"
#include "scenes/stars/time_lapse.h"

namespace pg {

// The real naked-eye sky over one fixed place, looking south, turning sixty
// times faster than in nature above a ragged ground silhouette, in a loop that
// fades out and starts again. The stars are one instanced GPU draw from a buffer
// made once; per frame only 80 bytes of uniforms change. A comet may hang in the
// sky for a loop; meteors and airliners are layers animated by the display's
// clock, each taken down by the run loop's clock after its flight.
class StarsScene : public Scene {
 public:
  // Builds the layers in the display's content and starts the frame timer (15
  // per second, stepping only while `active`) and the meteor and airplane
  // chains on the services' loop.
  StarsScene(Display& display, const SceneServices& services, std::function<bool()> active,
             std::span<const sky::Star> stars = sky::catalog());
  ~StarsScene() override;
  StarsScene(const StarsScene&) = delete;
  StarsScene& operator=(const StarsScene&) = delete;

  static constexpr double kFrameInterval = 1.0 / 15;

  void refresh(bool) override {}
  // Ends the frame timer at once and each chain at its next call.
  void stop() override;
  bool alive() const { return alive_; }

  // One frame step of dt seconds: the loop, the stars' frame and the comet.
  void frame(double dt);
  // A meteor or an airliner now, whatever `active` says; returns its layer.
  std::shared_ptr<Layer> launchMeteor();
  std::shared_ptr<Layer> launchMeteor(const sky::MeteorPath& path);
  std::shared_ptr<Layer> launchAirplane();
  std::shared_ptr<Layer> launchAirplane(const sky::Flight& flight);
  // What each call of the two chains does: a meteor (unless inactive or fading)
  // or an airliner (unless inactive), then the chain's next call.
  void meteorCall();
  void airplaneCall();
  // Run-loop times of the chains' next calls.
  double nextMeteorAt() const { return nextMeteorAt_; }
  double nextAirplaneAt() const { return nextAirplaneAt_; }
  // Replaces the comet (none hides it) until the loop starts again.
  void setComet(std::optional<sky::Comet> comet);

  const sky::TimeLapse& timeLapse() const { return loop_; }
  const std::optional<sky::Comet>& comet() const { return comet_; }
  const sky::Camera& camera() const { return camera_; }
  uint32_t starCount() const { return stars_.count; }
  const sky::StarResources& starResources() const { return stars_; }
  const std::shared_ptr<SurfaceLayer>& starLayer() const { return surface_; }
  const std::shared_ptr<Layer>& cometLayer() const { return cometLayer_; }
  const std::shared_ptr<Layer>& groundLayer() const { return ground_; }

 private:
  void drawStars();
  void placeComet();
  void scheduleMeteor(double after);
  void scheduleAirplane(double after);
  // Takes `layer` down `after` seconds of run-loop time from now.
  void removeLater(const std::shared_ptr<Layer>& layer, double after);

  Display& display_;
  std::function<bool()> active_;
  RunLoop& runLoop_;
  Random& random_;
  bool alive_ = true;
  sky::Camera camera_;
  sky::TimeLapse loop_;
  std::optional<sky::Comet> comet_;
  std::shared_ptr<SurfaceLayer> surface_;
  std::shared_ptr<Layer> cometLayer_;
  std::shared_ptr<Layer> ground_;
  sky::StarResources stars_;
  Timer frameTimer_;
  Timer meteorTimer_;
  Timer airplaneTimer_;
  double nextMeteorAt_ = 0;
  double nextAirplaneAt_ = 0;
  uint64_t serial_ = 0;
  struct Removal {
    std::weak_ptr<Layer> layer;
    Timer timer;
  };
  std::map<uint64_t, Removal> removals_;
};

}  // namespace pg
