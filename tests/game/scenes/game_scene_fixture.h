#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/bamboo_grove.h"
#include "game/game_world.h"
#include "game/garden.h"
#include "platform/context/program_context.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/context.h"
#include "platform/layers/text_layer.h"
#include "platform/locale/language.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/shader_scene.h"

namespace pg::testing {

// Virtual time on a fixed date, a private store, a seeded random source, the shared
// games made afresh from that store, English texts and the GPU context.
class GameSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gpu::Context::shared().ok()) << "no EGL/OpenGL 3.3 core context";
    context.emplace(ProgramContext::Options()
                        .withLoop(&world.loop)
                        .withDefaults(world.defaults.get())
                        .withSeed(20241215)
                        .withJapanese(false));
  }
  void TearDown() override { context.reset(); }

  std::function<bool()> active() {
    return [this] { return activeNow; };
  }

  // Runs the frame timer of a 15-per-second scene for one frame.
  void frame() { world.loop.advance(1.0 / 15); }

  GameWorld world;
  std::optional<ProgramContext> context;  // its games are made afresh for each test
  bool activeNow = true;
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
