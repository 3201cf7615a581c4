/*
 * Builds the sun shader scene and feeds it flares: each step of the scene passes its slots and
 * time to one shared scheduler.
 */
#include "scenes/shader/sun_scene.h"

#include "scenes/shader/shader_scene.h"
#include "scenes/shader/sun_flares.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile sun;
}

std::unique_ptr<Scene> makeSunScene(Display& display, const SceneServices& services,
                                    std::function<bool()> active) {
  // Shared because std::function needs a copyable callable; the copy in the scene keeps the
  // scheduler alive.
  auto flares = std::make_shared<SunFlares>(services.random);
  auto events = [flares](EventSlots& slots, Float2&, double time, float, Float2) {
    flares->update(slots, time);
  };
  // Granules and filaments blur below half the scale.
  return withScaleFloor(std::make_unique<ShaderScene>(display, services, std::move(active), "sun",
                                                      embedded::sun, 30.0, 0.8, std::move(events)),
                        0.5);
}

}  // namespace pg
