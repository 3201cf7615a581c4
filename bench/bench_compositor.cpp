// Frame cost of the compositor with 1,000 animated, trimmed stroke layers at
// 1920 × 1080, and heap allocations per frame once running (expected: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "allocation_count.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/layers/animation.h"
#include "platform/layers/shape_layer.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

namespace pg {
namespace {

// Star trails like a firework burst: 23-point ballistic polylines whose visible
// stretch moves along them, fading, forever.
void addTrails(Display& display, int count) {
  const double w = display.bounds().width, h = display.bounds().height;
  for (int i = 0; i < count; i++) {
    auto s = ShapeLayer::make();
    s->setFrame(display.bounds());
    // 37 and 53 share no factor with 100, so the start points take 100 distinct places before they
    // repeat: i = 1 starts at 0.396 of the width and 0.565 of the height.
    double x = w * (0.1 + 0.8 * ((i * 37) % 100) / 100.0);
    double y = h * (0.3 + 0.5 * ((i * 53) % 100) / 100.0);
    double angle = i * 2.399963;
    double speed = 120 + (i % 7) * 20;
    Path p;
    for (int k = 0; k <= 22; k++) {
      // f is the distance covered under exponential drag: it levels off near 0.62 at t = 3, so a
      // speed of 120 carries a trail about 74 points, while the t² term takes up to 180 off y.
      double t = k * 3.0 / 22, f = (1 - std::exp(-1.6 * t)) / 1.6;
      Point q{x + std::cos(angle) * speed * f, y + std::sin(angle) * speed * f - t * t * 20};
      k == 0 ? p.moveTo(q) : p.lineTo(q);
    }
    s->setPath(std::move(p));
    s->setFillColor({});
    s->setStrokeColor({1, 0.5 + 0.05 * (i % 10), 0.2, 1});
    s->setLineWidth(1.8);
    s->setLineCap(LineCap::round);
    // The layer's own values leave nothing to see; a trail shows only through the animation added
    // below.
    s->setStrokeEnd(0);
    s->setOpacity(0);

    AnimationGroup g;
    g.duration = 3;
    g.repeatCount = std::numeric_limits<double>::infinity();
    // Offsets of 0 to 2.9 s spread the trails over the 3 s cycle, so each frame holds a similar
    // mix of young and fading ones.
    g.timeOffset = (i % 30) * 0.1;
    KeyframeAnimation head("strokeEnd"), tail("strokeStart"), fade("opacity");
    for (int k = 0; k <= 22; k++) {
      head.values.push_back(k / 22.0);
      // The tail runs four segments behind the head, held at 0 until the head has passed them: at
      // k = 10 the stroke covers 6/22 to 10/22.
      tail.values.push_back(std::max(0.0, (k - 4) / 22.0));
      head.keyTimes.push_back(k / 22.0);
      tail.keyTimes.push_back(k / 22.0);
    }
    // Opacity reaches 0 just as the cycle ends, which hides the jump back to the start.
    fade.values = {1.0, 1.0, 0.55, 0.0};
    fade.keyTimes = {0, 0.55, 0.85, 1};
    g.add(head);
    g.add(tail);
    g.add(fade);
    g.frameRateRange = {8, 15, 15};
    s->addAnimation(g, "star");
    display.content()->addSublayer(s);
  }
}

void BM_CompositorTrails(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  VirtualRunLoop loop(100);
  {
    Display display(ScreenInfo{1920, 1080, 1, 0, "bench"}, loop);
    addTrails(display, static_cast<int>(state.range(0)));
    gpu::RenderTarget target(device, 1920, 1080);
    Compositor compositor(device);
    // Warm up: buffers and caches grow to their size.
    for (int i = 0; i < 5; i++) {
      loop.advance(1.0 / 15);
      compositor.draw(*display.content(), 1, target, loop.now());
    }
    // Waits for the warm-up's drawing, which would otherwise run into the first timed frame.
    glFinish();
    uint64_t allocs = 0, frames = 0;
    for (auto _ : state) {
      loop.advance(1.0 / 15);
      // Read after the clock has moved, so only allocations made during the draw are counted.
      uint64_t before = pg::bench::allocationCount();
      compositor.draw(*display.content(), 1, target, loop.now());
      allocs += pg::bench::allocationCount() - before;
      frames++;
      // Keeps the frame's rasterising inside its own iteration.
      glFinish();
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
    state.counters["strokes"] = compositor.stats().strokes;
    state.counters["draw_calls"] = compositor.stats().drawCalls;
  }
}
BENCHMARK(BM_CompositorTrails)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
