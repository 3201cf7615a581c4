#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// A close view of the Sun's surface rising from the bottom of the screen, with flares
// on its limb posted as events.
std::unique_ptr<Scene> makeSunScene(Display& display, const SceneServices& services,
                                    std::function<bool()> active);

}  // namespace pg
