// Cost of the two games' per-frame work: `advance` runs 15 times a second while a
// game scene is shown, and a long gap at a high time scale is its worst case.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"

namespace {

using namespace pg;

// A store in a fresh folder, removed at exit.
struct Store {
  Store() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pg-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
    defaults = std::make_unique<Defaults>(dir / "defaults.json");
  }
  ~Store() {
    defaults.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<Defaults> defaults;
};

// 64 mushrooms, shiitake on every log: the shortest sub-step, so a 120-second gap at
// scale 60 is the 3000 sub-step cap.
void GardenAdvanceFullGap(benchmark::State& state) {
  Store store;
  store.defaults->setNumber("gardenTimeScale", 60);
  VirtualRunLoop loop;
  Random random(1);
  Garden g(*store.defaults, loop, random);
  g.slots = {0, 0, 0, 0, 0};
  g.shrooms.clear();
  for (int64_t i = 0; i < Garden::capacity; ++i)
    g.shrooms.push_back({i % 5, 0, 0.1f + 0.012f * float(i / 5), 0.7f, 0.0, 0.06f, 0.5f, 1.0});
  for (auto _ : state) {
    g.lastSave = loop.now() + 1e9;  // measure growth, not the file write
    for (Garden::Shroom& s : g.shrooms) s.age = 0;
    loop.advance(120);
    g.advance();
  }
  benchmark::DoNotOptimize(g.shrooms.data());
  state.counters["substeps"] = 3000;
}
BENCHMARK(GardenAdvanceFullGap);

// One frame of the scene: 1/15 s at normal speed, 64 mushrooms.
void GardenAdvanceFrame(benchmark::State& state) {
  Store store;
  VirtualRunLoop loop;
  Random random(1);
  Garden g(*store.defaults, loop, random);
  g.slots = {0, 1, 2, 3, 4};
  g.shrooms.clear();
  for (int64_t i = 0; i < Garden::capacity; ++i)
    g.shrooms.push_back({i % 5, i % 5, 0.1f + 0.012f * float(i / 5), 0.7f, 0.0, 0.06f, 0.5f, 1.0});
  g.lastSave = 1e18;
  for (auto _ : state) {
    loop.advance(1.0 / 15);
    g.advance();
  }
}
BENCHMARK(GardenAdvanceFrame);

// A sprout attempt that has to be checked against 63 mushrooms.
void GardenSproutAgainst63(benchmark::State& state) {
  Store store;
  VirtualRunLoop loop;
  Random random(1);
  Garden g(*store.defaults, loop, random);
  g.shrooms.clear();
  for (int64_t i = 0; i < Garden::capacity - 1; ++i)
    g.shrooms.push_back({i % 5, 0, 0.1f + 0.012f * float(i / 5), 0.7f, 0.0, 0.001f, 0.5f, 1.0});
  int64_t slot = 0;
  int64_t added = 0;
  for (auto _ : state) {
    if (g.sprout(slot, MushroomKind::all[0], 0)) {
      g.shrooms.pop_back();
      ++added;
    }
    slot = (slot + 1) % 5;
  }
  state.counters["added"] = benchmark::Counter(double(added), benchmark::Counter::kAvgIterations);
}
BENCHMARK(GardenSproutAgainst63);

// 60 culms over a 120-second gap: one 600-second chunk at scale 5, twelve at scale 60.
void GroveAdvance(benchmark::State& state) {
  Store store;
  store.defaults->setNumber("gardenTimeScale", double(state.range(0)));
  VirtualRunLoop loop;
  Random random(1);
  Garden garden(*store.defaults, loop, random);
  BambooGrove g(*store.defaults, loop, random, garden);
  g.culms.clear();
  for (int i = 0; i < BambooGrove::capacity; ++i)
    g.culms.push_back({0.03f + 0.015f * float(i), 0.5f, 0.0, 0.5f, 1.0, 0});
  for (auto _ : state) {
    g.lastSave = loop.now() + 1e9;
    for (BambooGrove::Culm& c : g.culms) c.age = 0.5;
    loop.advance(120);
    g.advance();
  }
}
BENCHMARK(GroveAdvance)->Arg(5)->Arg(60);

}  // namespace

BENCHMARK_MAIN();
