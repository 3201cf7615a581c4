/*
 * Maps each mode to a plain function that builds its scene. sceneFor looks the function up and
 * calls it, while sceneExists only checks that there is one, so asking creates nothing. The
 * templates and captureless lambdas give scenes with different constructors and makers the one
 * signature the table needs.
 */
#include "app/scene_table.h"

#include "app/program_parts.h"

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

using Factory = std::unique_ptr<Scene> (*)(Display&, ProgramParts&, std::function<bool()>);

// For scene classes whose constructor takes the display, the shared services and the activity
// test; parts is narrowed to its services here.
template <class T>
std::unique_ptr<Scene> make(Display& display, ProgramParts& parts, std::function<bool()> active) {
  return std::make_unique<T>(display, parts.sceneServices(), std::move(active));
}

// The maker is a template argument, not a captured value, so each instance is an ordinary function
// whose address fits Factory.
template <std::unique_ptr<Scene> (*F)(Display&, const SceneServices&, std::function<bool()>)>
std::unique_ptr<Scene> shader(Display& display, ProgramParts& parts, std::function<bool()> active) {
  return F(display, parts.sceneServices(), std::move(active));
}

// By mode; none for `off` and for scenes this program does not carry yet.
Factory factory(Mode mode) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point to a
  // newly added mode.
  switch (mode) {
    case Mode::lightning:
      return &make<LightningScene>;
    case Mode::aurora:
      return &shader<&makeAuroraScene>;
    case Mode::mushroom:
      // parts.garden() runs when the scene is built, not when the factory is looked up. The sign
      // goes in as a source, so handing it over does not start the service.
      return [](Display& display, ProgramParts& parts, std::function<bool()> active) {
        return makeMushroomScene(display, parts.sceneServices(), parts.garden(), parts.signSource(),
                                 std::move(active));
      };
    case Mode::bamboo:
      // Asking for the grove also makes the garden, which the grove is built on.
      return [](Display& display, ProgramParts& parts, std::function<bool()> active) {
        return makeBambooScene(display, parts.sceneServices(), parts.grove(), parts.signSource(),
                               std::move(active));
      };
    case Mode::lava:
      return &shader<&makeLavaScene>;
    case Mode::campfire:
      return &shader<&makeCampfireScene>;
    case Mode::volcano:
      return &shader<&makeVolcanoScene>;
    case Mode::sun:
      return &shader<&makeSunScene>;
    case Mode::blackhole:
      return &shader<&makeBlackHoleScene>;
    case Mode::solar:
      return &shader<&makeSolarSystemScene>;
    case Mode::deepsea:
      return &make<DeepSeaScene>;
    case Mode::stars:
      return &make<StarsScene>;
    case Mode::zoo:
      return &make<ZooScene>;
    case Mode::fireworks:
      return &make<FireworksScene>;
    case Mode::off:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Scene> sceneFor(Mode mode, Display& display, ProgramParts& parts,
                                std::function<bool()> active) {
  const Factory make = factory(mode);
  return make != nullptr ? make(display, parts, std::move(active)) : nullptr;
}

bool sceneExists(Mode mode) {
  return factory(mode) != nullptr;
}

}  // namespace pg
