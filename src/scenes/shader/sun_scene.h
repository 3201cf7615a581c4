#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"

namespace pg {

// A close view of the Sun's surface rising from the bottom of the screen, with flares
// on its limb posted as events.
std::unique_ptr<Scene> makeSunScene(Display& display, std::function<bool()> active);

}  // namespace pg
