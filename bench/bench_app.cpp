// The controller's safety net runs every 30 seconds and on every desktop event: it
// must stay cheap. Measured on a headless desktop with two screens of the aurora.
#include <benchmark/benchmark.h>

#include "headless/headless_session.h"

namespace {

void BM_ApplyState(benchmark::State& state) {
  pg::HeadlessSession s;
  if (!s.runText("screen 320x200\nscreen 320x200\nset mode aurora\nstart\n")) {
    state.SkipWithError(s.error().c_str());
    return;
  }
  pg::Controller& c = s.app()->controller();
  for (auto _ : state) c.applyState();
}
BENCHMARK(BM_ApplyState);

void BM_MenuWillOpenInMushroomMode(benchmark::State& state) {
  pg::HeadlessSession s;
  if (!s.runText("screen 320x200\nset mode mushroom\nstart\n")) {
    state.SkipWithError(s.error().c_str());
    return;
  }
  for (auto _ : state) s.desktop().openMenu();
}
BENCHMARK(BM_MenuWillOpenInMushroomMode);

}  // namespace

BENCHMARK_MAIN();
