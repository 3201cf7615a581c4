// What the zoo costs, with the largest cast its arrival rules allow (the fixed cast,
// 3 giraffes, 2 elephants, a herd of 5 zebras, 2 kangaroos, a flock of 6 birds):
// one simulation step; the main thread's work per frame (step, draw lists, frame
// encoding); and a whole frame on the GPU through the compositor next to the same
// frame run by a bare harness, on a 1920 × 1080 point display. GPU frames end in
// glFinish so a software rasteriser's work is inside the measured (real) time.
#include <benchmark/benchmark.h>
#include <optional>

#include <chrono>

#include "../tests/scenes/zoo/surface_frame_harness.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/zoo/zoo_scene.h"
#include "scenes/zoo/zoo_world.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

constexpr float kWidth = 1920, kHeight = 1080;

// Everyone the rules allow at once, all on screen and walking.
void largestCast(ZooWorld& w) {
  w.animals().clear();
  w.populate();
  auto& all = w.animals();
  std::erase_if(all, [](const Animal& a) { return a.kind == ZooKind::zebra; });
  const float W = w.width(), H = w.height(), s = w.scale();
  w.spawnBack(ZooKind::giraffe, true);
  w.spawnBack(ZooKind::elephant, true);
  for (int i = 0; i < 5; i++)
    w.spawnBack(ZooKind::zebra, false, 0.4f * H, 0.6f * W - 85 * s * float(i), 1.0f);
  for (int i = 0; i < 2; i++) {
    Animal k;
    k.kind = ZooKind::kangaroo;
    k.x = 0.3f * W + 200 * float(i), k.y = 0.26f * H, k.size = 62 * s, k.speed = 115 * s;
    k.moving = true, k.timer = 4, k.seed = 0.3f;
    all.push_back(k);
  }
  for (int i = 0; i < 6; i++) {
    Animal b;
    b.kind = ZooKind::bird;
    b.x = 0.5f * W - 26 * float(i) * s, b.y = 0.8f * H, b.size = 12 * s, b.speed = 60 * s;
    b.moving = true, b.facing = 1, b.seed = 0.1f * float(i);
    all.push_back(b);
  }
  for (Animal& a : all)
    if (drawnBehindFence(a.kind) && a.kind != ZooKind::bird) a.timer = 1e9f;  // keep walking
}

void BM_ZooStep(benchmark::State& state) {
  Random random(3);
  ZooWorld world(kWidth, kHeight, random);
  largestCast(world);
  const std::vector<Animal> cast = world.animals();
  double clock = 0;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 300 == 0) {  // ten seconds on, start over before anyone leaves
      state.PauseTiming();
      world.animals() = cast;
      state.ResumeTiming();
    }
    clock += 1.0 / 30;
    world.update(float(1.0 / 30), clock);
    benchmark::DoNotOptimize(world.animals().data());
  }
  state.counters["animals"] = double(cast.size());
}
BENCHMARK(BM_ZooStep)->Unit(benchmark::kMicrosecond);

// What one timer firing costs the main thread: the step and the frame encoding.
void BM_ZooMainThreadFrame(benchmark::State& state) {
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random(3);
  {
    Display display({kWidth, kHeight, 1, 25, "bench"}, loop);
    ZooScene scene(display, services.with(random), [] { return true; });
    largestCast(scene.world());
    const std::vector<Animal> cast = scene.world().animals();
    int steps = 0;
    for (auto _ : state) {
      if (++steps % 300 == 0) {
        state.PauseTiming();
        scene.world().animals() = cast;
        state.ResumeTiming();
      }
      scene.tick();
    }
    state.counters["animals"] = double(cast.size());
  }
}
BENCHMARK(BM_ZooMainThreadFrame)->Unit(benchmark::kMicrosecond);

// A whole frame through the compositor, and the same committed frame drawn by the
// bare harness, timed on alternate frames.
void BM_ZooGpuFrame(benchmark::State& state) {
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random(3);
  {
    gpu::Device device;
    Display display({kWidth, kHeight, 1, 25, "bench"}, loop);
    ZooScene scene(display, services.with(random), [] { return true; });
    largestCast(scene.world());
    loop.advance(2);  // faded in
    Compositor compositor(device);
    gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
    testing::SurfaceFrameHarness bare(device, *zooPipelines().resources, int(kWidth), int(kHeight));
    if (!compositor.ok() || !screen.ok() || !bare.ok()) {
      state.SkipWithError("no GPU");
      return;
    }
    using Clock = std::chrono::steady_clock;
    double sceneSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
      auto t0 = Clock::now();
      loop.advance(1.0 / 30);
      compositor.draw(*display.content(), display.scale(), screen, loop.now());
      glFinish();
      auto t1 = Clock::now();
      bare.draw(scene.surface()->committedFrame());
      glFinish();
      auto t2 = Clock::now();
      sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
      bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["scene_ms"] = sceneSeconds / n * 1000;
    state.counters["bare_ms"] = bareSeconds / n * 1000;
    state.counters["ratio"] = sceneSeconds / bareSeconds;
  }
}
BENCHMARK(BM_ZooGpuFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
