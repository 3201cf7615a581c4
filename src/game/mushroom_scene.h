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

class Garden;

// The mushroom-log wallpaper: a shady cedar forest, the garden's logs and every
// mushroom at its stage of growth, painted by one shader. It grows the shared garden
// on every step, plays the mist spray after misting and the basket after a harvest,
// and keeps the tally panel counting up as the picked mushrooms land.
// `sign` is asked for the service only when the board shows; `signboard` switches
// the painted board on or off regardless of the build.
std::unique_ptr<Scene> makeMushroomScene(Display& display, const SceneServices& services,
                                         Garden& garden, const SignServiceSource& sign,
                                         std::function<bool()> active,
                                         bool signboard = signboardOn);

// The mushroom shader's slots for the garden as it stands: slots[0...63] the mushrooms
// highest on screen first (x, y, age, kind + size), slots[64] and slots[65] the kind + 1 on
// each log place (0 for none), slots[66].y the signboard switch.
void packMushroomSlots(const Garden& garden, float aspect, bool signboard, EventSlots& slots);

}  // namespace pg
