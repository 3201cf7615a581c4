#include "scenes/shader/volcano_scene.h"

#include "platform/defaults/defaults.h"
#include "platform/log/log.h"
#include "scenes/shader/shader_scene.h"
#include "scenes/shader/volcano_lightning.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile volcano;
}

namespace {

// Read at every burst, so switching it takes effect without a restart. Anything but
// a Boolean counts as false, said once per scene.
std::function<bool()> testBoltSetting(const Defaults& defaults) {
  return [&defaults, warned = false]() mutable {
    if (const auto on = defaults.boolean("testBolt")) return *on;
    if (!warned && defaults.all().contains("testBolt")) {
      warned = true;
      log("volcano: setting testBolt is not true or false; using false");
    }
    return false;
  };
}

}  // namespace

std::unique_ptr<Scene> makeVolcanoScene(Display& display, const SceneServices& services,
                                        std::function<bool()> active) {
  auto lightning =
      std::make_shared<VolcanoLightning>(services.random, testBoltSetting(services.settings));
  auto events = [lightning](EventSlots& slots, Float2&, double time, float, Float2) {
    lightning->update(slots, time);
  };
  // Smoke, glow and lava are soft: a quarter of the scale holds.
  return withScaleFloor(
      std::make_unique<ShaderScene>(display, services, std::move(active), "volcano",
                                    embedded::volcano, 30.0, 0.8, std::move(events)),
      0.25);
}

}  // namespace pg
