// The fireworks at 1920 × 1080: what building a shell costs the main thread (a
// peony; a salvo of seven random shells, per shell), what a frame of a salvo in
// flight costs it (LayerRecorder::record, as the desktop records for the render
// thread) and the whole frame on llvmpipe against the 1/15 s the show asks for,
// with heap allocations per steady frame (expected: none).
//
// Frames step through a second of the salvo's flight, 15 to the second, over and
// over, so every layer's trimmed stroke changes each frame as it does on screen.
// llvmpipe rasterises on worker threads; run with LP_NUM_THREADS=0 to see the
// whole cost as CPU time.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <optional>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "allocation_count.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/time/run_loop.h"
#include "scenes/fireworks/fireworks_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

using fireworks::Pattern;

constexpr double kWidth = 1920, kHeight = 1080;
constexpr int kFramesPerCycle = 15;

size_t countLayers(const Layer& l) {
  size_t n = 1;
  for (const auto& c : l.sublayers()) n += countLayers(*c);
  return n;
}

// A scene whose chain fires nothing; shells are launched by hand.
struct Show {
  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  Display display{ScreenInfo{kWidth, kHeight, 1, 32, "bench"}, loop};
  Random random{5};
  std::unique_ptr<FireworksScene> scene;
  double lastBurst = 0;

  Show() {
    scene = std::make_unique<FireworksScene>(display, services.with(random), [] { return false; });
  }
  ~Show() { scene.reset(); }

  // Seven shells a third of a second apart (all of one pattern when given).
  void salvo(const Pattern* only, bool none = false) {
    lastBurst = loop.now();
    if (none) return;
    for (int k = 0; k < 7; k++) {
      auto c = only ? scene->shell(*only) : scene->shell();
      lastBurst = loop.now() + c->sublayers()[0]->animation("lift")->duration;
      if (k < 6) loop.advance(0.35);
    }
  }
  // Frame i of the second after the last burst.
  double frameTime(uint64_t i) const {
    return lastBurst + 0.2 + double(i % kFramesPerCycle) / kFramesPerCycle;
  }
};

void BM_BuildPeony(benchmark::State& state) {
  Show show;
  size_t layers = 0;
  for (auto _ : state) {
    auto c = show.scene->shell(Pattern::botan);
    layers += c->sublayers().size();
    c->removeFromSuperlayer();
  }
  state.counters["layersPerShell"] =
      benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildPeony)->Unit(benchmark::kMicrosecond);

// Per shell: a salvo is seven of these.
void BM_BuildRandomShell(benchmark::State& state) {
  Show show;
  size_t layers = 0;
  for (auto _ : state) {
    auto c = show.scene->shell();
    layers += c->sublayers().size();
    c->removeFromSuperlayer();
  }
  state.counters["layersPerShell"] =
      benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildRandomShell)->Unit(benchmark::kMicrosecond);

// The largest shell there is: a chrysanthemum with a core.
void BM_BuildKikuWithCore(benchmark::State& state) {
  Show show;
  for (auto _ : state) show.scene->shell(Pattern::kikuCore)->removeFromSuperlayer();
}
BENCHMARK(BM_BuildKikuWithCore)->Unit(benchmark::kMicrosecond);

const Pattern kBiggest = Pattern::kikuCore;

// Arg 0: a random salvo; 1: seven chrysanthemums with cores (the most layers);
// 2: the sky alone, for comparison.
const Pattern* salvoKind(int64_t arg) {
  return arg == 0 ? nullptr : &kBiggest;
}

void BM_SalvoRecord(benchmark::State& state) {
  Show show;
  show.salvo(salvoKind(state.range(0)));
  LayerRecorder compositor;
  DrawList list;
  auto& root = *show.display.content();
  // Warm up: one pass over the second grows every buffer and cache.
  for (uint64_t i = 0; i < kFramesPerCycle; i++)
    compositor.record(root, 1, int(kWidth), int(kHeight), show.frameTime(i), list);
  uint64_t frame = 0, allocs = 0;
  for (auto _ : state) {
    const uint64_t before = pg::bench::allocationCount();
    compositor.record(root, 1, int(kWidth), int(kHeight), show.frameTime(frame++), list);
    allocs += pg::bench::allocationCount() - before;
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(double(allocs) / double(frame));
  state.counters["layersInTree"] = double(countLayers(root));
  state.counters["layersDrawn"] = compositor.stats().layersDrawn;
  state.counters["strokes"] = compositor.stats().strokes;
}
BENCHMARK(BM_SalvoRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SalvoFrame(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  Show show;
  show.salvo(salvoKind(state.range(0)), state.range(0) == 2);
  Compositor compositor(device);
  gpu::RenderTarget target{device, int(kWidth), int(kHeight)};
  auto& root = *show.display.content();
  for (uint64_t i = 0; i < kFramesPerCycle; i++)
    compositor.draw(root, 1, target, show.frameTime(i));
  glFinish();
  uint64_t frame = 0, allocs = 0;
  for (auto _ : state) {
    const uint64_t before = pg::bench::allocationCount();
    compositor.draw(root, 1, target, show.frameTime(frame++));
    allocs += pg::bench::allocationCount() - before;
    glFinish();
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(double(allocs) / double(frame));
  state.counters["strokes"] = compositor.stats().strokes;
  state.counters["drawCalls"] = compositor.stats().drawCalls;
  // The share of the 1/15 s a frame may take.
  state.counters["budget"] = benchmark::Counter(
      double(frame) / 15, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SalvoFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
