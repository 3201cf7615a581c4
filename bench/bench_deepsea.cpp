// What the deep-sea scene costs. Step: one simulation step of 1/30 s with the list
// full (80 creatures of every kind). Tick: everything the main thread does per
// frame (the step, the frame's encoding with the sort, the gauge).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/deepsea/deep_sea_scene.h"
#include "scenes/deepsea/sea_life.h"
#include "scenes/display.h"

namespace pg {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

struct Env {
  Env() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pg-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
    defaults = std::make_unique<Defaults>(dir / "defaults.json");
    RunLoop::setShared(&loop);
    Defaults::setShared(defaults.get());
  }
  ~Env() {
    Defaults::setShared(nullptr);
    RunLoop::setShared(nullptr);
    defaults.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  VirtualRunLoop loop;
  std::unique_ptr<Defaults> defaults;
};

// 80 creatures of every kind spread over the screen, living long enough for any
// number of steps and never leaving.
void fill(deepsea::SeaLife& life, Random& r) {
  auto& cs = life.creatures();
  cs.clear();
  for (int i = 0; i < int(deepsea::SeaLife::kMaxCreatures); i++) {
    const int kind = i % deepsea::kKindCount;
    if (kind == deepsea::lanternfish)
      life.school();
    else
      life.spawn(kind, true);
  }
  cs.resize(deepsea::SeaLife::kMaxCreatures);
  for (auto& c : cs) {
    c.x = r.uniformf(0.2f, 0.8f) * float(kWidth);
    c.y = r.uniformf(0.2f, 0.8f) * float(kHeight);
    c.vx = c.vy = 0;
    c.spin = 0.01f;
    c.age = 10;
    c.life = 1e9f;
  }
}

void BM_SimulationStep(benchmark::State& state) {
  Random r(3);
  deepsea::SeaLife life(r, kWidth, kHeight);
  fill(life, r);
  double clock = 0;
  for (auto _ : state) {
    clock += 1.0 / 30;
    life.update(1.0f / 30, clock);
    // Arrivals are random; keep the list full and the same for every step.
    if (life.creatures().size() != deepsea::SeaLife::kMaxCreatures) {
      state.PauseTiming();
      fill(life, r);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(life.creatures().data());
  }
  state.counters["creatures"] = double(life.creatures().size());
}
BENCHMARK(BM_SimulationStep)->Unit(benchmark::kMicrosecond);

// The timer's whole main-thread work per frame.
void BM_MainThreadTick(benchmark::State& state) {
  Env env;
  Random r(4);
  Display display({kWidth, kHeight, 2, 25, "bench"});
  DeepSeaScene scene(
      display, [] { return true; }, r);
  fill(scene.life(), r);
  for (auto _ : state) {
    scene.tick();
    if (scene.life().creatures().size() != deepsea::SeaLife::kMaxCreatures) {
      state.PauseTiming();
      fill(scene.life(), r);
      state.ResumeTiming();
    }
  }
  state.counters["creatures"] = double(scene.life().creatures().size());
}
BENCHMARK(BM_MainThreadTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
