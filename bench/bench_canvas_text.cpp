// Costs of the CPU-drawn pictures: a full-screen canvas background and the text rasters
// the sign overlay and tally panel redo when their contents change.
#include <benchmark/benchmark.h>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/drawing.h"
#include "platform/text/text.h"

namespace {

void BM_FullScreenGradientAndGlows(benchmark::State& state) {
  for (auto _ : state) {
    // The bitmap is made anew in every pass, so the time covers creating it as well as the
    // drawing.
    auto b = pg::makeBitmap(1512, 982, 2);
    pg::axialGradient(b->cairo(), 0, 70, 0, 982,
                      {{0, {0.07, 0.055, 0.09, 1}}, {1, {0.006, 0.008, 0.025, 1}}},
                      pg::GradientExtend::before);
    // The centres step 15 apart along one row, from x = 0 to 1485, so they span the bitmap's width
    // of 1512.
    for (int i = 0; i < 100; ++i) pg::radialGlow(*b, 15.0 * i, 500, 9, 0.75, 0.95, 0.9, 0.5);
    benchmark::DoNotOptimize(b->data());
  }
}
BENCHMARK(BM_FullScreenGradientAndGlows)->Unit(benchmark::kMillisecond);

void BM_MeasureJapaneseTitle(benchmark::State& state) {
  pg::TextStyle style{.fontName = "HiraMinProN-W6", .pointSize = 33};
  // Style and string stay the same, so anything the text code keeps between calls is already warm
  // after the first pass.
  for (auto _ : state)
    benchmark::DoNotOptimize(pg::measureText(style, "デスクトップ育成ゲームの看板"));
}
BENCHMARK(BM_MeasureJapaneseTitle)->Unit(benchmark::kMicrosecond);

void BM_RenderTallyPanelText(benchmark::State& state) {
  pg::TextStyle style{.fontName = "", .pointSize = 15, .weight = pg::FontWeight::semibold};
  for (auto _ : state) {
    // The two newlines make three lines of mixed Japanese and digits, and each pass renders them
    // all again.
    auto b = pg::renderText(style, "ポイント 1,240\n収穫 36 本\n原木 3/5", 222, 2);
    benchmark::DoNotOptimize(b->data());
  }
}
BENCHMARK(BM_RenderTallyPanelText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
