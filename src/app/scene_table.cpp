#include "app/scene_table.h"

#include "game/bamboo_scene.h"
#include "game/mushroom_scene.h"
#include "scenes/deepsea/deep_sea_scene.h"
#include "scenes/fireworks/fireworks_scene.h"
#include "scenes/shader/aurora_scene.h"
#include "scenes/shader/blackhole_scene.h"
#include "scenes/shader/campfire_scene.h"
#include "scenes/shader/lava_scene.h"
#include "scenes/shader/solar_scene.h"
#include "scenes/shader/sun_scene.h"
#include "scenes/shader/volcano_scene.h"
#include "scenes/stars/stars_scene.h"
#include "scenes/thunderstorm/lightning_scene.h"
#include "scenes/zoo/zoo_scene.h"

namespace pg {
namespace {

using Factory = std::unique_ptr<Scene> (*)(Display&, std::function<bool()>);

// By mode; none for `off` and for scenes this program does not carry yet.
Factory factory(Mode mode) {
  switch (mode) {
    case Mode::lightning:
      return [](Display& display, std::function<bool()> active) -> std::unique_ptr<Scene> {
        return std::make_unique<LightningScene>(display, std::move(active));
      };
    case Mode::aurora:
      return &makeAuroraScene;
    case Mode::mushroom:
      return [](Display& display, std::function<bool()> active) {
        return makeMushroomScene(display, std::move(active));
      };
    case Mode::bamboo:
      return [](Display& display, std::function<bool()> active) {
        return makeBambooScene(display, std::move(active));
      };
    case Mode::lava:
      return &makeLavaScene;
    case Mode::campfire:
      return &makeCampfireScene;
    case Mode::volcano:
      return &makeVolcanoScene;
    case Mode::sun:
      return &makeSunScene;
    case Mode::blackhole:
      return &makeBlackHoleScene;
    case Mode::solar:
      return &makeSolarSystemScene;
    case Mode::deepsea:
      return [](Display& display, std::function<bool()> active) -> std::unique_ptr<Scene> {
        return std::make_unique<DeepSeaScene>(display, std::move(active));
      };
    case Mode::stars:
      return [](Display& display, std::function<bool()> active) -> std::unique_ptr<Scene> {
        return std::make_unique<StarsScene>(display, std::move(active));
      };
    case Mode::zoo:
      return [](Display& display, std::function<bool()> active) -> std::unique_ptr<Scene> {
        return std::make_unique<ZooScene>(display, std::move(active));
      };
    case Mode::fireworks:
      return [](Display& display, std::function<bool()> active) -> std::unique_ptr<Scene> {
        return std::make_unique<FireworksScene>(display, std::move(active));
      };
    case Mode::off:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Scene> sceneFor(Mode mode, Display& display, std::function<bool()> active) {
  const Factory make = factory(mode);
  return make != nullptr ? make(display, std::move(active)) : nullptr;
}

bool sceneExists(Mode mode) {
  return factory(mode) != nullptr;
}

}  // namespace pg
