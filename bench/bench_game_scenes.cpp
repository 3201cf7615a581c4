// What the two game scenes cost. Frames: the mushroom logs and the bamboo grove on a
// 1920 × 1080 point display at their render scale of 0.6, through the whole path (timer
// tick, game step, event packing, uniform upload, draw, compositing with the tally
// panel into a screen-sized target), next to the same shader drawn by a bare harness
// from the same uniform block. Each frame ends in glFinish so a software rasteriser's
// work is inside the measured (real) time. Events: the CPU time of one step's event
// callback work (advancing the game and packing the slots) with a full garden and a
// full grove with culms falling.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "../tests/game/scenes/shader_harness.h"
#include "app/program_parts.h"
#include "game/bamboo_grove.h"
#include "game/bamboo_scene.h"
#include "game/garden.h"
#include "game/garden_shaders.h"
#include "game/mushroom_kind.h"
#include "game/mushroom_scene.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/shader_scene.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

// A virtual clock, a settings store in a fresh folder and the program's parts made
// from it.
struct Env {
  gpu::Device device;  // first: what is drawn with it goes before it
  static ProgramPartsOptions seeded() {
    ProgramPartsOptions o;
    o.seed = 99;
    return o;
  }
  testing::TempDir dir;
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
  ProgramParts parts{loop, defaults, seeded()};
};

// 64 mushrooms of five kinds (the ground kind too) at every age, as sprouting places them.
void fullGarden(Garden& g) {
  g.slots = {1, 2, 3, 4, 6};
  g.shrooms.clear();
  Random r(5);
  for (int tries = 0; tries < 20000 && g.shrooms.size() < 64; tries++) {
    const int64_t slot = r.below(5);
    const int64_t kind = g.slots[size_t(slot)];
    g.sprout(slot, MushroomKind::all[size_t(kind)], r.uniform(0.05, 1.0));
  }
  g.moisture = 0.7;
}

// 60 shoots and culms of every kind and stage over the whole depth.
void fullGrove(BambooGrove& g, int falling, double now) {
  g.culms.clear();
  g.falling.clear();
  Random r(6);
  while (g.culms.size() < 60) {
    BambooGrove::Culm c{r.uniformf(0.03f, 0.97f),
                        r.uniformf(0.05f, 1.0f),
                        r.uniform(0.0, 3.0),
                        r.uniformf(0.05f, 0.95f),
                        1.0,
                        r.below(5)};
    g.culms.push_back(c);
  }
  for (int i = 0; i < falling; i++)
    g.falling.push_back({{r.uniformf(0.1f, 0.9f), r.uniformf(0.3f, 1.0f), 3.0,
                          r.uniformf(0.05f, 0.95f), 1.0, r.below(5)},
                         now - 0.1 * i});
}

using Factory = std::unique_ptr<Scene> (*)(Env&, Display&);

std::unique_ptr<Scene> mushrooms(Env& env, Display& display) {
  return makeMushroomScene(display, env.parts.sceneServices(), env.parts.garden(),
                           env.parts.signSource(), [] { return true; });
}
std::unique_ptr<Scene> bamboo(Env& env, Display& display) {
  return makeBambooScene(display, env.parts.sceneServices(), env.parts.grove(),
                         env.parts.signSource(), [] { return true; });
}

// The scene's frame through the whole path, and the harness's frame from the same
// block, timed separately on alternate frames.
void sceneFrames(benchmark::State& state, Factory make, std::vector<EmbeddedFile> shader,
                 const std::function<void(Env&)>& fill) {
  Env env;
  gpu::Device& device = env.device;
  fill(env);
  Display display({kWidth, kHeight, 1, 25, "bench"}, env.loop);
  display.scene = make(env, display);
  auto& scene = dynamic_cast<ShaderScene&>(*display.scene);
  Compositor compositor(device);
  gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
  const PixelSize px = scene.surface()->pixelSize(display.scale());
  testing::ShaderHarness bare(device, shader, px.width, px.height);
  if (!scene.canDraw() || !compositor.ok() || !screen.ok() || !bare.ok()) {
    state.SkipWithError("no GPU");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double sceneSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    env.loop.advance(1.0 / 15);
    compositor.draw(*display.content(), display.scale(), screen, env.loop.now());
    glFinish();
    auto t1 = Clock::now();
    bare.draw(scene.uniforms());
    glFinish();
    auto t2 = Clock::now();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["scene_ms"] = sceneSeconds / n * 1000;
  state.counters["bare_ms"] = bareSeconds / n * 1000;
  state.counters["ratio"] = sceneSeconds / bareSeconds;
  state.counters["surface_px"] = double(scene.surface()->pixelSize(display.scale()).width *
                                        scene.surface()->pixelSize(display.scale()).height);
}

// The main thread's share of a mushroom frame: the tick (garden step, event
// slots, encoding) and recording the tree, as the desktop hands it over.
void BM_MushroomMainThread(benchmark::State& state) {
  Env env;
  Display display({kWidth, kHeight, 1, 25, "bench"}, env.loop);
  display.scene = mushrooms(env, display);
  LayerRecorder recorder;
  DrawList list;
  auto frame = [&] {
    env.loop.advance(1.0 / 15);
    recorder.record(*display.content(), display.scale(), int(kWidth), int(kHeight), env.loop.now(),
                    list);
  };
  for (int i = 0; i < 3; i++) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_MushroomMainThread)->Unit(benchmark::kMicrosecond);

void BM_MushroomFrame(benchmark::State& state) {
  sceneFrames(state, &mushrooms, mushroomShader(),
              [](Env& env) { fullGarden(env.parts.garden()); });
}
BENCHMARK(BM_MushroomFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BambooFrame(benchmark::State& state) {
  sceneFrames(state, &bamboo, bambooShader(),
              [](Env& env) { fullGrove(env.parts.grove(), 4, env.loop.now()); });
}
BENCHMARK(BM_BambooFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One step's event work for the mushroom logs: grow the garden, pack 64 mushrooms.
void BM_MushroomEvents(benchmark::State& state) {
  Env env;
  Garden& g = env.parts.garden();
  fullGarden(g);
  EventSlots slots{};
  for (auto _ : state) {
    env.loop.advance(1.0 / 15);
    g.advance();
    packMushroomSlots(g, 1.7778f, false, slots);
    benchmark::DoNotOptimize(slots);
  }
  state.counters["mushrooms"] = double(g.shrooms.size());
}
BENCHMARK(BM_MushroomEvents)->Unit(benchmark::kMicrosecond);

// The same for the grove: 60 culms and some falling.
void BM_GroveEvents(benchmark::State& state) {
  Env env;
  BambooGrove& g = env.parts.grove();
  fullGrove(g, int(state.range(0)), env.loop.now());
  EventSlots slots{};
  std::vector<BambooGrove::Falling> felled = g.falling;
  for (auto _ : state) {
    env.loop.advance(1.0 / 15);
    // The same culms stay in the air, 0 to 0.9 s after their felling.
    for (size_t i = 0; i < felled.size(); i++) felled[i].at = env.loop.now() - 0.1 * double(i);
    g.falling = felled;
    g.advance();
    packGroveSlots(g, env.loop.now(), false, slots);
    benchmark::DoNotOptimize(slots);
  }
  state.counters["records"] = double(g.culms.size() + g.falling.size());
}
BENCHMARK(BM_GroveEvents)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
