#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"

namespace pg {

// The Sun and its eight planets seen from above their orbits: one shader, no events.
std::unique_ptr<Scene> makeSolarSystemScene(Display& display, const SceneServices& services,
                                            std::function<bool()> active);

}  // namespace pg
