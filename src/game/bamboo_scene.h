#pragma once
#include <functional>
#include <memory>

#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"
#include "scenes/shader/shader_uniforms.h"
#include "sign/sign_service.h"
#include "sign/signboard_switch.h"

namespace pg {

class BambooGrove;

// The bamboo-grove wallpaper: a sunny grove on a slope with the grove's shoots and
// culms drawn with depth, painted by one shader. It grows the shared grove on every
// step, fills the basket with shoots after a dig, topples felled culms, and keeps the
// tally panel up to date.
// `sign` is asked for the service only when the board shows; `signboard` switches
// the painted board on or off regardless of the build.
std::unique_ptr<Scene> makeBambooScene(Display& display, const SceneServices& services,
                                       BambooGrove& grove, const SignServiceSource& sign,
                                       std::function<bool()> active, bool signboard = signboardOn);

// The bamboo shader's slots for the grove at run-loop time `now`: slots[0...63] the
// culms and the culms still falling, farthest first (x, z, age, kind + seed; a
// falling culm's age is -0.001 - seconds since it was felled), slots[66].y the signboard
// switch.
void packGroveSlots(const BambooGrove& grove, double now, bool signboard, EventSlots& slots);

}  // namespace pg
