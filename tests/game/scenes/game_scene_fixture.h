#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/bamboo_grove.h"
#include "game/bamboo_scene.h"
#include "game/game_world.h"
#include "game/garden.h"
#include "game/mushroom_scene.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/layers/text_layer.h"
#include "platform/locale/language.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/scene_services.h"
#include "scenes/shader/shader_scene.h"
#include "sign/sign_service.h"
#include "sign/signboard_switch.h"

namespace pg::testing {

// Virtual time on a fixed date, a private store, a seeded random source, both games
// made from that store when first asked for, English texts and a GPU device.
class GameSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    overrideJapanese(false);
  }

  std::function<bool()> active() {
    return [this] { return activeNow; };
  }

  // Runs the frame timer of a 15-per-second scene for one frame.
  void frame() { world.loop.advance(1.0 / 15); }

  Garden& garden() {
    if (!garden_) garden_ = std::make_unique<Garden>(*world.defaults, world.loop, random);
    return *garden_;
  }
  BambooGrove& grove() {
    if (!grove_)
      grove_ = std::make_unique<BambooGrove>(*world.defaults, world.loop, random, garden());
    return *grove_;
  }
  SignServiceSource sign() {
    return [this]() -> SignService& {
      if (!sign_) {
        SignServiceOptions o;
        o.dir = world.dir / "sign";
        sign_ = std::make_unique<SignService>(world.loop, *world.defaults, o);
      }
      return *sign_;
    };
  }
  std::unique_ptr<Scene> mushroomScene(Display& d, bool signboard = signboardOn) {
    return makeMushroomScene(d, services, garden(), sign(), active(), signboard);
  }
  std::unique_ptr<Scene> bambooScene(Display& d, bool signboard = signboardOn) {
    return makeBambooScene(d, services, grove(), sign(), active(), signboard);
  }

  gpu::Device device;
  GameWorld world;
  Random random{20241215};
  SceneServices services{world.loop, random, *world.defaults};
  bool activeNow = true;

 private:
  std::unique_ptr<Garden> garden_;
  std::unique_ptr<BambooGrove> grove_;
  std::unique_ptr<SignService> sign_;
};

inline ShaderScene& shaderOf(const std::unique_ptr<Scene>& scene) {
  auto* s = dynamic_cast<ShaderScene*>(scene.get());
  if (s == nullptr) throw std::runtime_error("not a shader scene");
  return *s;
}

// The tally panel's text layer: the panel is the last layer a game scene adds.
inline std::shared_ptr<TextLayer> tallyOf(const Display& display) {
  const auto& layers = display.content()->sublayers();
  if (layers.empty() || layers.back()->sublayers().empty()) return nullptr;
  return std::dynamic_pointer_cast<TextLayer>(layers.back()->sublayers().front());
}

// Pictures for a person to look at; the folder survives the test run.
inline std::filesystem::path picturePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "game";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace pg::testing
