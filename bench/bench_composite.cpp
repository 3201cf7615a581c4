// The composite alone, per 1920 × 1080 frame of a shader scene as the render
// thread draws a window: record the tree, run the surface's frame (a flat shader
// that costs next to nothing, so what is measured is the rest), magnify it into
// the window's picture with a text layer over it, and finish. CPU time of the
// whole process, so a software rasteriser's threads count; no buffer swap (the
// window system's part).
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/shader_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

const EmbeddedFile kFlat{"bench/flat.glsl", R"(
vec4 mainf(VOut v) {
  return vec4(vec3(0.2, 0.4, 0.3) * frame.w + dither(v.pos.xy), 1.0);
}
)"};

// state.range(0): the share of the render scale in per cent (100: the scene's own).
void BM_Composite1080p(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  VirtualRunLoop loop(100);
  testing::TestSceneServices services{loop};
  {
    Display display(ScreenInfo{1920, 1080, 1, 0, "bench"}, loop);
    ShaderScene scene(display, services, [] { return true; }, "flat", kFlat, 15, 0.45);
    scene.surface()->setScaleFloor(0.25);
    scene.surface()->setBudgetScale(double(state.range(0)) / 100);
    auto text = TextLayer::make();
    text->setFrame({40, 40, 400, 60});
    text->setFontSize(18);
    text->setString("128 pts\nHarvested 40");
    display.content()->addSublayer(text);
    // The window's own framebuffer, without a stencil, as a window surface is.
    gpu::RenderTarget window(device, 1920, 1080);
    LayerRecorder recorder;
    DrawList list;
    CompositorGl gl(device);
    auto frame = [&] {
      loop.advance(1.0 / 15);
      recorder.record(*display.content(), 1, 1920, 1080, loop.now(), list);
      gl.execute(list, window.framebuffer(), true);
      glFinish();
    };
    for (int i = 0; i < 5; i++) frame();
    for (auto _ : state) frame();
  }
}
BENCHMARK(BM_Composite1080p)
    ->Arg(100)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
