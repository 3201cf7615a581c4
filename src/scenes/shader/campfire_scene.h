#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"

namespace pg {

// A campfire in a forest clearing at night: one shader, no events.
std::unique_ptr<Scene> makeCampfireScene(Display& display, std::function<bool()> active);

}  // namespace pg
