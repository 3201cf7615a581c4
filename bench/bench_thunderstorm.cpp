// Compositor cost of the thunderstorm on llvmpipe at 1920 × 1080: a frame at the
// peak of a strike with the most branches the fork rules allow (and of an ordinary
// one), a frame while the leader is still descending (strokes trimmed anew), and
// building one strike. llvmpipe rasterises on worker threads, so CPU time is the
// submitting thread only; run with LP_NUM_THREADS=0 to see the whole cost as CPU.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "platform/compositor/compositor.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/time/run_loop.h"
#include "scenes/thunderstorm/lightning_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

// The bolt with the most branches among a few seeds when every branch forks as
// often as allowed (9, 3 and 1 side branches per depth).
lightning::Bolt biggestBolt() {
  const lightning::ForkCounts most{{9, 3, 1}, {9, 3, 1}};
  lightning::Bolt best;
  for (uint64_t seed = 1; seed <= 200; seed++) {
    Random r(seed);
    lightning::Bolt b = lightning::drawBolt(r, {kWidth, kHeight}, most);
    // A ground strike is the longest channel.
    if (b.endY > 0) continue;
    if (b.branches.size() > best.branches.size()) best = std::move(b);
  }
  return best;
}

// An ordinary ground strike with the usual fork rules.
lightning::Bolt ordinaryBolt() {
  for (uint64_t seed = 1;; seed++) {
    Random r(seed);
    lightning::Bolt b = lightning::drawBolt(r, {kWidth, kHeight});
    if (b.endY < 0) return b;
  }
}

struct Storm {
  gpu::Device& device;
  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  Display display{ScreenInfo{kWidth, kHeight, 1, 0, "bench"}, loop};
  Random random{1};
  std::unique_ptr<LightningScene> scene;
  Compositor compositor{device};
  LayerRecorder recorder;
  gpu::RenderTarget target{device, int(kWidth), int(kHeight)};
  lightning::Bolt bolt;
  double t0 = 0;

  Storm(gpu::Device& d, lightning::Bolt b) : device(d), bolt(std::move(b)) {
    scene = std::make_unique<LightningScene>(display, services.with(random), [] { return false; });
    t0 = loop.now();
    scene->strike(bolt);
  }
  ~Storm() { scene.reset(); }
};

// Draws frames at a moment of the strike chosen from the bolt.
template <class When>
void frames(benchmark::State& state, lightning::Bolt bolt, When when) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  Storm storm(device, std::move(bolt));
  storm.loop.advance(when(storm.bolt));
  for (auto _ : state) {
    storm.compositor.draw(*storm.display.content(), 1, storm.target, storm.loop.now());
    glFinish();
  }
  const auto& st = storm.compositor.stats();
  state.counters["branches"] = double(storm.bolt.branches.size());
  state.counters["layersInTree"] = double(storm.display.content()->sublayers().size());
  state.counters["layersDrawn"] = st.layersDrawn;
  state.counters["strokes"] = st.strokes;
  state.counters["drawCalls"] = st.drawCalls;
}

// Every chunk revealed, the main channel at full brightness.
void BM_StrikePeakFrame(benchmark::State& state) {
  frames(state, biggestBolt(), [](const lightning::Bolt& b) { return b.leader + 0.02; });
}
BENCHMARK(BM_StrikePeakFrame)->Unit(benchmark::kMillisecond);

// The main thread's part of that frame: the tree into a draw list, as the
// desktop records it for the render thread (no GL).
void BM_StrikePeakRecord(benchmark::State& state) {
  gpu::Device device;
  Storm storm(device, biggestBolt());
  storm.loop.advance(storm.bolt.leader + 0.02);
  DrawList list;
  for (auto _ : state)
    storm.recorder.record(*storm.display.content(), 1, int(kWidth), int(kHeight), storm.loop.now(),
                          list);
  state.counters["strokes"] = storm.recorder.stats().strokes;
}
BENCHMARK(BM_StrikePeakRecord)->Unit(benchmark::kMicrosecond);

// The same moment of an ordinary strike.
void BM_OrdinaryPeakFrame(benchmark::State& state) {
  frames(state, ordinaryBolt(), [](const lightning::Bolt& b) { return b.leader + 0.02; });
}
BENCHMARK(BM_OrdinaryPeakFrame)->Unit(benchmark::kMillisecond);

// Half the bolt revealed: the growing chunks are trimmed again each frame.
void BM_LeaderFrame(benchmark::State& state) {
  frames(state, biggestBolt(), [](const lightning::Bolt& b) { return b.leader * 0.5; });
}
BENCHMARK(BM_LeaderFrame)->Unit(benchmark::kMillisecond);

// The sky alone, for comparison.
void BM_SkyFrame(benchmark::State& state) {
  frames(state, biggestBolt(), [](const lightning::Bolt& b) { return b.flash.total + 0.3; });
}
BENCHMARK(BM_SkyFrame)->Unit(benchmark::kMillisecond);

// Drawing a random bolt and building its layers (what one strike costs the app).
void BM_BuildStrike(benchmark::State& state) {
  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  {
    Display display{ScreenInfo{kWidth, kHeight, 1, 0, "bench"}, loop};
    Random random{7};
    LightningScene scene(display, services.with(random), [] { return false; });
    size_t layers = 0;
    for (auto _ : state) {
      auto l = scene.strike();
      layers += l.main->sublayers().size() + l.side->sublayers().size();
      l.main->removeFromSuperlayer();
      l.side->removeFromSuperlayer();
    }
    state.counters["shapeLayersPerStrike"] =
        benchmark::Counter(double(layers), benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_BuildStrike)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
