#include "scenes/shader/shader_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/gpu/testing/surface_pixels.h"
#include "platform/image/image.h"
#include "scenes/shader/free_slot.h"
#include "shader_test_support.h"

namespace pg {
namespace {
namespace fs = std::filesystem;
using testing::ShaderSceneTest;

// Orange faded in, with the usual dither.
const EmbeddedFile kFlat{"tests/scenes/shader/flat.glsl", R"(
vec4 mainf(VOut v) {
  return vec4(vec3(0.8, 0.5, 0.2) * frame.w + dither(v.pos.xy), 1.0);
}
)"};

struct Call {
  double time;
  float dt;
  Float2 size;
};

struct Recorder {
  std::vector<Call> calls;
  ShaderScene::Events events() {
    return [this](EventSlots&, Float2&, double time, float dt, Float2 size) {
      calls.push_back({time, dt, size});
    };
  }
};

// The scene's client as a test sees it: each call goes to the hook set for it.
struct Hooks final : ShaderSceneClient {
  std::function<void(ShaderScene&)> onStep;
  std::function<void(bool)> onRunning;
  std::function<void()> onStop;
  void stepped(ShaderScene& s) override {
    if (onStep) onStep(s);
  }
  void runningChanged(bool running) override {
    if (onRunning) onRunning(running);
  }
  void stopped() override {
    if (onStop) onStop();
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Largest difference of any colour channel from (r, g, b); alpha must be 255.
int maxChannelDiff(const Image& image, int r, int g, int b) {
  int worst = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    worst = std::max({worst, std::abs(image.rgba[i] - r), std::abs(image.rgba[i + 1] - g),
                      std::abs(image.rgba[i + 2] - b), std::abs(image.rgba[i + 3] - 255)});
  }
  return worst;
}

TEST_F(ShaderSceneTest, WarmUpRunsFourSecondsOfStepsThenDrawsOneBlackFrame) {
  struct Case {
    double fps;
    size_t steps;
  };
  for (Case c : {Case{15, 60}, Case{30, 120}, Case{7.9, 31}, Case{0.2, 0}}) {
    Display display({64, 40, 1, 0, "test"}, loop);
    Recorder rec;
    ShaderScene scene(display, services, active(), "flat", kFlat, c.fps, 1.0, rec.events());
    ASSERT_EQ(rec.calls.size(), c.steps) << "fps " << c.fps;
    const float dt = float(1.0 / c.fps);
    double clock = 0;
    for (const Call& call : rec.calls) {
      clock += dt;
      EXPECT_EQ(call.dt, dt);
      EXPECT_EQ(call.time, clock);
      EXPECT_EQ(call.size.x, 64.0f);
      EXPECT_EQ(call.size.y, 40.0f);
    }
    EXPECT_EQ(scene.clock(), clock);
    EXPECT_EQ(scene.opacity(), 0.0f);
    ASSERT_TRUE(scene.canDraw());
    EXPECT_EQ(scene.uniforms().frame.w, 0.0f) << "the first frame was drawn at opacity 0";
    // Black but for the dither, which stays within one step either way.
    EXPECT_LE(
        maxChannelDiff(testing::surfacePixels(device, *scene.surface(), display.scale()), 0, 0, 0),
        1);
  }
}

TEST_F(ShaderSceneTest, FadesInOverOneAndAHalfSecondsOfActiveTimeOnly) {
  Display display({32, 20, 1, 0, "test"}, loop);
  Recorder rec;
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events());
  const float dt = float(1.0 / 15);
  const float fadeStep = float(1.0 / 15 / 1.5);
  ASSERT_EQ(rec.calls.size(), 60u);

  loop.advance(1.0 / 15 * 10 + 0.01);  // ten ticks
  ASSERT_EQ(rec.calls.size(), 70u);
  float opacity = 0;
  for (int i = 0; i < 10; i++) opacity += fadeStep;
  EXPECT_FLOAT_EQ(scene.opacity(), opacity);
  EXPECT_NEAR(scene.clock(), 70 * double(dt), 1e-9);

  // Inactive: the clock, the fade and the picture stand still; nothing is drawn.
  activeNow = false;
  const double clock = scene.clock();
  const uint64_t version = scene.surface()->contentVersion();
  const Image before = testing::surfacePixels(device, *scene.surface(), display.scale());
  loop.advance(30);
  EXPECT_EQ(rec.calls.size(), 70u);
  EXPECT_EQ(scene.clock(), clock);
  EXPECT_EQ(scene.opacity(), opacity);
  EXPECT_EQ(scene.surface()->contentVersion(), version);
  EXPECT_EQ(testing::surfacePixels(device, *scene.surface(), display.scale()).rgba, before.rgba);

  // 22.5 active ticks in all reach full opacity; it never goes past 1.
  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(1.0 / 15 * 12 + 0.01);
  EXPECT_LT(scene.opacity(), 1.0f);
  loop.advance(1.0 / 15);
  EXPECT_EQ(scene.opacity(), 1.0f);
  loop.advance(1);
  EXPECT_EQ(scene.opacity(), 1.0f);
  EXPECT_GT(scene.surface()->contentVersion(), version);
  EXPECT_LE(maxChannelDiff(testing::surfacePixels(device, *scene.surface(), display.scale()), 204,
                           128, 51),
            1);
}

TEST_F(ShaderSceneTest, SceneCreatedInactiveWarmsUpAndWaitsForItsFirstActiveTick) {
  activeNow = false;
  Display display({16, 16, 1, 0, "test"}, loop);
  Recorder rec;
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events());
  EXPECT_EQ(rec.calls.size(), 60u);
  EXPECT_GT(scene.surface()->contentVersion(), 0u) << "first frame drawn";
  const uint64_t version = scene.surface()->contentVersion();
  loop.advance(120);
  EXPECT_EQ(rec.calls.size(), 60u);
  EXPECT_EQ(scene.opacity(), 0.0f);
  EXPECT_EQ(scene.surface()->contentVersion(), version);
  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(1.0 / 15 + 0.001);
  EXPECT_EQ(rec.calls.size(), 61u);
  EXPECT_EQ(scene.opacity(), float(1.0 / 15 / 1.5));
}

TEST_F(ShaderSceneTest, TimeSentToCallbacksAndShaderWrapsEveryHour) {
  activeNow = false;
  Display display({16, 16, 1, 0, "test"}, loop);
  Recorder rec;
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events());
  scene.step(float(3599.9 - scene.clock()));
  ASSERT_GT(rec.calls.back().time, 3599.8);
  ASSERT_LT(rec.calls.back().time, 3600.0);
  rec.calls.clear();

  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(1.0 / 15 * 4 + 0.001);
  ASSERT_EQ(rec.calls.size(), 4u);
  // Somewhere in these four steps the clock passes 3600 and the time falls to 0.
  int wraps = 0;
  for (size_t i = 1; i < rec.calls.size(); i++) {
    if (rec.calls[i].time < rec.calls[i - 1].time) {
      wraps++;
      EXPECT_GT(rec.calls[i - 1].time, 3599.9);
      EXPECT_LT(rec.calls[i].time, 0.07);
    }
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_GT(scene.clock(), 3600.0);
  EXPECT_EQ(scene.time(), std::fmod(scene.clock(), 3600.0));
  EXPECT_EQ(scene.uniforms().frame.z, float(rec.calls.back().time));
  EXPECT_LT(scene.uniforms().frame.z, 0.3f);
}

TEST_F(ShaderSceneTest, EventCallbackThenAfterStepFeedTheNextFrame) {
  Display display({8, 1, 1, 0, "test"}, loop);
  std::vector<std::string> order;
  auto events = [&](EventSlots& slots, Float2& values, double time, float, Float2) {
    order.push_back("events");
    if (auto slot = freeSlot(slots)) slots[size_t(*slot)] = {float(time), 0, 0, 1};
    values = {0.25f, 0.5f};
  };
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, events);
  // The warm-up filled the 16 placeable slots and nothing more.
  EXPECT_EQ(freeSlot(scene.eventSlots), std::nullopt);
  EXPECT_EQ(scene.eventSlots[16].w, 0.0f);
  EXPECT_FLOAT_EQ(scene.eventSlots[15].x, float(16.0 / 15));

  order.clear();
  int afterSteps = 0;
  auto hooks = std::make_shared<Hooks>();
  scene.setClient(hooks);
  hooks->onStep = [&](ShaderScene& s) {
    order.push_back("after");
    afterSteps++;
    EXPECT_EQ(&s, &scene);
    s.sceneRecord = {float(afterSteps), 0, 0, 0};
  };
  scene.eventSlots[3] = {};  // freed by the scene
  loop.advance(1.0 / 15 * 2 + 0.001);
  EXPECT_EQ(order, (std::vector<std::string>{"events", "after", "events", "after"}));
  EXPECT_EQ(scene.eventSlots[3].w, 1.0f);
  EXPECT_EQ(scene.uniforms().surface.z, 0.25f);
  EXPECT_EQ(scene.uniforms().surface.w, 0.5f);
  EXPECT_EQ(scene.uniforms().record.x, 2.0f);
  EXPECT_EQ(scene.uniforms().slots[3].x, scene.eventSlots[3].x);
}

TEST_F(ShaderSceneTest, StopEndsTheTimerTellsTheClientOnceAndKeepsTheLastFrame) {
  Display display({16, 16, 1, 0, "test"}, loop);
  Recorder rec;
  auto scene = std::make_unique<ShaderScene>(display, services, active(), "flat", kFlat, 15, 1.0,
                                             rec.events());
  int stops = 0;
  auto hooks = std::make_shared<Hooks>();
  hooks->onStop = [&] { stops++; };
  scene->setClient(hooks);
  loop.advance(1);
  const size_t calls = rec.calls.size();
  const uint64_t version = scene->surface()->contentVersion();
  scene->stop();
  scene->stop();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(scene->alive());
  loop.advance(5);
  EXPECT_EQ(rec.calls.size(), calls);
  EXPECT_EQ(scene->surface()->contentVersion(), version);
  // The layer stays in the content with its picture until the display is cleared.
  std::shared_ptr<SurfaceLayer> surface = scene->surface();
  ASSERT_EQ(display.content()->sublayers().size(), 1u);
  EXPECT_EQ(display.content()->sublayers()[0], surface);
  // The layer keeps the last frame it was given when the scene goes.
  scene.reset();
  EXPECT_TRUE(surface->hasFrame());
  EXPECT_EQ(surface->contentVersion(), version);
}

TEST_F(ShaderSceneTest, TimerDiesWithTheScene) {
  Display display({16, 16, 1, 0, "test"}, loop);
  Recorder rec;
  { ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events()); }
  const size_t calls = rec.calls.size();
  loop.advance(2);
  EXPECT_EQ(rec.calls.size(), calls);
}

TEST_F(ShaderSceneTest, BuildErrorIsLoggedOnceAndTheSceneTicksWithoutDrawing) {
  struct Case {
    EmbeddedFile source;
    std::string mustContain;
  };
  const Case cases[] = {
      // A compile error points into the scene's own file and line.
      {{"tests/scenes/shader/broken.glsl", "vec4 mainf(VOut v) {\n  return nowhere;\n}\n"},
       "tests/scenes/shader/broken.glsl:2"},
      // No mainf at all: the link fails.
      {{"tests/scenes/shader/empty.glsl", "float unused(float x) { return x; }\n"}, "link"},
  };
  for (const Case& c : cases) {
    testing::LogCapture logs;
    Display display({16, 16, 1, 0, "test"}, loop);
    Recorder rec;
    ShaderScene scene(display, services, active(), "broken", c.source, 15, 1.0, rec.events());
    // Programs are built where frames are drawn, never in the scene's own code.
    EXPECT_TRUE(logs.lines().empty());
    const Image first = testing::surfacePixels(device, *scene.surface(), display.scale());
    ASSERT_EQ(logs.lines().size(), 1u);
    const std::string& line = logs.lines()[0];
    EXPECT_EQ(line.rfind("broken shader: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.mustContain), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(maxChannelDiff(first, 0, 0, 0), 255) << "nothing drawn: transparent";
    // Still a scene: it steps, fades and runs its hooks, it just shows nothing.
    int afterSteps = 0;
    auto hooks = std::make_shared<Hooks>();
    hooks->onStep = [&](ShaderScene&) { afterSteps++; };
    scene.setClient(hooks);
    loop.advance(1.0 / 15 * 3 + 0.001);
    EXPECT_EQ(rec.calls.size(), 63u);
    EXPECT_EQ(afterSteps, 3);
    EXPECT_GT(scene.opacity(), 0.0f);
    testing::surfacePixels(device, *scene.surface(), display.scale());
    EXPECT_EQ(logs.lines().size(), 1u) << "logged once";
  }
}

const EmbeddedFile kShared{"tests/scenes/shader/shared.glsl", R"(
vec3 sharedTint() { return vec3(0.2, 0.4, 0.6); }
)"};

TEST_F(ShaderSceneTest, SceneTextInSeveralPiecesCompiledInOrder) {
  const EmbeddedFile usesShared{"tests/scenes/shader/uses_shared.glsl",
                                "vec4 mainf(VOut v) { return vec4(sharedTint(), 1.0); }\n"};
  Display display({4, 4, 1, 0, "test"}, loop);
  ShaderScene scene(display, services, active(), "pieces", {kShared, usesShared}, 15, 1.0);
  ASSERT_TRUE(scene.canDraw());
  EXPECT_LE(maxChannelDiff(testing::surfacePixels(device, *scene.surface(), display.scale()), 51,
                           102, 153),
            1);

  // An error in a later piece names that piece and its own line.
  const EmbeddedFile broken{"tests/scenes/shader/broken_piece.glsl",
                            "\n\nvec4 mainf(VOut v) { return sharedTint(); }\n"};
  testing::LogCapture logs;
  ShaderScene bad(display, services, active(), "pieces", {kShared, broken}, 15, 1.0);
  testing::surfacePixels(device, *bad.surface(), display.scale());
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_NE(logs.lines()[0].find("tests/scenes/shader/broken_piece.glsl:3"), std::string::npos)
      << logs.lines()[0];
}

TEST_F(ShaderSceneTest, SurfaceCoversTheDisplayAtItsRenderScale) {
  struct Case {
    ScreenInfo screen;
    double renderScale;
    int width, height;
  };
  const Case cases[] = {
      {{100, 50, 2, 0, "retina"}, 0.45, 90, 45},
      {{101, 51, 1, 0, "odd"}, 0.45, 45, 22},
      {{64, 40, 1.5, 0, "fractional"}, 1.0, 96, 60},
  };
  for (const Case& c : cases) {
    Display display(c.screen, loop);
    ShaderScene scene(display, services, active(), "flat", kFlat, 15, c.renderScale);
    const auto& surface = *scene.surface();
    EXPECT_EQ(surface.Layer::frame(), display.bounds());
    EXPECT_TRUE(surface.opaque());
    EXPECT_EQ(surface.renderScale(), c.renderScale);
    EXPECT_EQ(surface.pixelSize(display.scale()), (PixelSize{c.width, c.height})) << c.screen.name;
    const Image drawn = testing::surfacePixels(device, surface, display.scale());
    EXPECT_EQ(drawn.width, c.width) << c.screen.name;
    EXPECT_EQ(drawn.height, c.height) << c.screen.name;
    EXPECT_EQ(scene.uniforms().frame.x, float(c.screen.width));
    EXPECT_EQ(scene.uniforms().frame.y, float(c.screen.height));
    EXPECT_EQ(scene.uniforms().surface.x, float(c.width));
    EXPECT_EQ(scene.uniforms().surface.y, float(c.height));
  }
}

TEST_F(ShaderSceneTest, TheBudgetsScaleTakesEffectWithTheNextFrameWithinTheFloor) {
  Display display({400, 200, 1, 0, "test"}, loop);
  auto made = withScaleFloor(
      std::make_unique<ShaderScene>(display, services, active(), "flat", kFlat, 15, 0.5), 0.25);
  auto& scene = static_cast<ShaderScene&>(*made);
  SurfaceLayer& surface = *scene.surface();
  EXPECT_EQ(surface.scaleFloor(), 0.25);
  surface.setBudgetScale(0.1);  // below the floor: the floor
  EXPECT_EQ(surface.budgetScale(), 0.25);
  // The frame already committed keeps the size its uniforms were made for.
  EXPECT_EQ(surface.committedPixelSize(1), (PixelSize{200, 100}));
  EXPECT_EQ(scene.uniforms().surface.x, 200);
  loop.advance(1.0 / 15 + 0.001);
  EXPECT_EQ(surface.committedPixelSize(1), (PixelSize{50, 25}));
  EXPECT_EQ(scene.uniforms().surface.x, 50);
  EXPECT_EQ(scene.uniforms().surface.y, 25);
  surface.setBudgetScale(2);
  EXPECT_EQ(surface.budgetScale(), 1);
  surface.setScaleFloor(0);  // refused, logged
  EXPECT_EQ(surface.scaleFloor(), 0.25);
}

TEST_F(ShaderSceneTest, ACalmSceneDrawsRarelyAndAtOnceWhenSomethingHappens) {
  Display display({32, 20, 1, 0, "test"}, loop);
  bool busy = false;
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0);
  scene.setCalm(4, [&] { return busy; });
  auto frames = [&] { return scene.surface()->contentVersion(); };
  // Fading in counts as something happening: every step draws.
  uint64_t before = frames();
  loop.advance(1.0 + 0.001);
  EXPECT_EQ(frames() - before, 15u);
  loop.advance(1.0);  // faded in by now
  before = frames();
  loop.advance(8.0 + 0.01);
  EXPECT_EQ(frames() - before, 2u) << "one frame every four seconds";
  // Busy (an animation, a game action): the next step draws, and every one while it lasts.
  busy = true;
  before = frames();
  loop.advance(1.0 / 15 + 0.001);
  EXPECT_EQ(frames() - before, 1u);
  loop.advance(1.0);
  EXPECT_EQ(frames() - before, 16u);
  busy = false;
  loop.advance(0.5);
  // A slot taken or freed, or a new record, is news too, and the clock keeps true time.
  before = frames();
  const double clock = scene.clock();
  scene.eventSlots[3] = {0.5, 0.5, 0, 1};
  loop.advance(1.0 / 15 + 0.001);
  EXPECT_EQ(frames() - before, 1u);
  loop.advance(1.0);
  EXPECT_EQ(frames() - before, 1u);
  scene.sceneRecord = {1, 2, 3, 1};
  loop.advance(1.0 / 15 + 0.001);
  EXPECT_EQ(frames() - before, 2u);
  EXPECT_NEAR(scene.clock() - clock, 1.0 + 2.0 / 15, 0.01);
}

// A calm scene on a display nobody sees stops stepping and, seen again, stands
// where a twin that was seen all along stands; made inactive while resting, it stops
// at its next tick and says so, as the twin does.
TEST_F(ShaderSceneTest, ACalmSceneNobodySeesRestsAndCatchesUp) {
  Display seen({32, 20, 1, 0, "seen"}, loop), unseen({32, 20, 1, 0, "unseen"}, loop);
  Recorder twinSteps, steps;
  ShaderScene twin(seen, services, active(), "flat", kFlat, 15, 1.0, twinSteps.events());
  // The display tells the scene it shows when it is seen again.
  unseen.scene = std::make_unique<ShaderScene>(unseen, services, active(), "flat", kFlat, 15, 1.0,
                                               steps.events());
  auto& scene = static_cast<ShaderScene&>(*unseen.scene);
  twin.setCalm(4, [] { return false; });
  scene.setCalm(4, [] { return false; });
  std::vector<bool> running;
  auto hooks = std::make_shared<Hooks>();
  hooks->onRunning = [&](bool r) { running.push_back(r); };
  scene.setClient(hooks);
  unseen.setSeen(false);
  loop.advance(1.01);  // still fading in: every step is news (and no advance ends on a tick)
  EXPECT_EQ(steps.calls.size(), twinSteps.calls.size());
  loop.advance(2.0);  // faded in: calm, so it rests
  const size_t rested = steps.calls.size();
  EXPECT_LT(rested, twinSteps.calls.size());
  loop.advance(3600.0);
  EXPECT_EQ(steps.calls.size(), rested) << "no step while resting";

  const uint64_t frames = scene.surface()->contentVersion();
  unseen.setSeen(true);
  EXPECT_EQ(steps.calls.size(), rested + 1) << "one step to catch up";
  EXPECT_EQ(scene.surface()->contentVersion(), frames + 1) << "and a frame of now";
  EXPECT_NEAR(scene.clock(), twin.clock(), 1e-6);
  const size_t twinBefore = twinSteps.calls.size();
  loop.advance(1.0);
  EXPECT_EQ(steps.calls.size() - (rested + 1), twinSteps.calls.size() - twinBefore)
      << "in step with the twin again";
  EXPECT_NEAR(scene.clock(), twin.clock(), 1e-6);
  EXPECT_TRUE(running.empty());

  unseen.setSeen(false);
  loop.advance(20.0);
  const size_t resting = steps.calls.size();
  activeNow = false;
  scene.refresh(false);
  twin.refresh(false);
  loop.advance(1.0);
  EXPECT_EQ(running, std::vector<bool>{false});
  activeNow = true;
  scene.refresh(true);
  EXPECT_EQ(running, (std::vector<bool>{false, true}));
  unseen.setSeen(true);
  loop.advance(1.0);
  EXPECT_GE(steps.calls.size(), resting + 1 + 15) << "steps again once active and seen";
}

TEST_F(ShaderSceneTest, DisplayWithoutAUsableSurfaceSizeMakesASceneThatNeverDraws) {
  {
    // Nothing to draw on an empty screen: no frame is even encoded.
    testing::LogCapture logs;
    Display display({0, 0, 1, 0, "none"}, loop);
    Recorder rec;
    ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events());
    EXPECT_FALSE(scene.canDraw());
    loop.advance(1);
    EXPECT_GE(rec.calls.size(), 74u);
    EXPECT_EQ(scene.surface()->contentVersion(), 1u) << "only the resources were set";
    EXPECT_TRUE(logs.lines().empty());
  }
  {
    // A surface beyond the GPU's limit is refused where it would be drawn, with the
    // GPU layer's one line; the scene runs on.
    testing::LogCapture logs;
    Display display({100000, 10, 1, 0, "huge"}, loop);
    Recorder rec;
    ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0, rec.events());
    loop.advance(1);
    EXPECT_GE(rec.calls.size(), 74u);
    EXPECT_TRUE(testing::surfacePixels(device, *scene.surface(), display.scale()).rgba.empty());
    EXPECT_EQ(logs.lines().size(), 1u);
  }
}

// Pixel position with the origin at the top left, y down: red grows downwards,
// green to the right.
const EmbeddedFile kOrigin{"tests/scenes/shader/origin.glsl", R"(
vec4 mainf(VOut v) {
  return vec4(v.pos.y / surface.y, v.pos.x / surface.x, 0.0, 1.0);
}
)"};

TEST_F(ShaderSceneTest, PixelPositionStartsAtTheTopLeft) {
  Display display({16, 8, 1, 0, "test"}, loop);
  ShaderScene scene(display, services, active(), "origin", kOrigin, 15, 1.0);
  Image image = testing::surfacePixels(device, *scene.surface(), display.scale());  // top row first
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  auto at = [&](int x, int y, int ch) { return int(image.rgba[size_t((y * 16 + x) * 4 + ch)]); };
  for (int y = 0; y < 8; y++) EXPECT_NEAR(at(3, y, 0), (y + 0.5) / 8 * 255, 1) << "row " << y;
  for (int x = 0; x < 16; x++) EXPECT_NEAR(at(x, 5, 1), (x + 0.5) / 16 * 255, 1) << "column " << x;
}

std::regex statsLine(const std::string& name) {
  return std::regex("^" + name + " frames=[1-9][0-9]* gpu_ms_per_frame=[0-9]+\\.[0-9]{2}\n$");
}

TEST_F(ShaderSceneTest, GpuStatsWrittenAfterMoreThanTenSecondsWhenSwitchedOn) {
  defaults.setBoolean("gpuStats", true);
  Display display({32, 32, 1, 0, "test"}, loop, &timing);
  ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0);
  // Frames reach the GPU when composited: run each one as a display would, and
  // read it back, so that every earlier frame's time is ready at the next poll.
  auto hooks = std::make_shared<Hooks>();
  hooks->onStep = [&](ShaderScene& s) { testing::surfacePixels(device, *s.surface(), 1); };
  scene.setClient(hooks);
  loop.advance(9.9);
  EXPECT_FALSE(fs::exists(timing.file()));
  loop.advance(1);
  ASSERT_TRUE(fs::exists(timing.file()));
  std::string text = readFile(timing.file());
  EXPECT_TRUE(std::regex_match(text, statsLine("flat"))) << text;
  // Written on the first result more than 10 s after the first one: every frame of
  // that span but perhaps the very first (a driver may answer nonsense for it).
  int frames = std::stoi(text.substr(text.find('=') + 1));
  EXPECT_GE(frames, 150);
  EXPECT_LE(frames, 153);
  // A 32 × 32 flat frame may well round to 0.00 ms.
  double ms = std::stod(text.substr(text.rfind('=') + 1));
  EXPECT_GE(ms, 0.0);
  EXPECT_LT(ms, 1000.0);
}

TEST_F(ShaderSceneTest, GpuStatsNeverTouchTheFileWhenSwitchedOff) {
  for (bool setting : {false, true}) {
    if (setting) defaults.setBoolean("gpuStats", false);          // absent first, then false
    GpuTimingLog log(loop, defaults, dir / "wallpaper-gpu.txt");  // reads the setting afresh
    { std::ofstream(log.file()) << "old\n"; }
    Display display({32, 32, 1, 0, "test"}, loop, &log);
    ShaderScene scene(display, services, active(), "flat", kFlat, 15, 1.0);
    loop.advance(25);
    EXPECT_EQ(readFile(log.file()), "old\n");
  }
}

}  // namespace
}  // namespace pg
