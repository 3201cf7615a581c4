// The composite alone, per 1920 × 1080 frame of a shader scene as the render
// thread draws a window: record the tree, run the surface's frame (a flat shader
// that costs next to nothing, so what is measured is the rest), magnify it into
// the window's picture with a text layer over it, and finish. CPU time of the
// whole process, so a software rasteriser's threads count; no buffer swap (the
// window system's part). The Swap variant draws into a real window of the X
// server at DISPLAY (Xvfb will do) and swaps its buffers, as the desktop does:
// under a software driver the swap is a copy of the frame to the server (the
// server's own time is not counted).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/window_surface.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/shader_scene.h"
#include "testing/scene_services.h"

// Last: its macros (None, Status, Bool) would clash with what comes before.
#include <X11/Xlib.h>

namespace pg {
namespace {

const EmbeddedFile kFlat{"bench/flat.glsl", R"(
vec4 mainf(VOut v) {
  return vec4(vec3(0.2, 0.4, 0.3) * frame.w + dither(v.pos.xy), 1.0);
}
)"};

// Where a frame goes: `begin` makes the context current on it and says its
// framebuffer and buffer age, `end` shows the frame.
struct Output {
  std::function<GLuint(int& bufferAge)> begin;
  std::function<void(const DrawList::Clip* damage)> end;
};

// state.range(0): the share of the render scale in per cent (100: the scene's own).
void composite(benchmark::State& state, gpu::Device& device, const Output& out) {
  VirtualRunLoop loop(100);
  testing::TestSceneServices services{loop};
  {
    Display display(ScreenInfo{1920, 1080, 1, 0, "bench"}, loop);
    ShaderScene scene(
        display, services, [] { return true; }, "flat", kFlat, 15, 0.45);
    scene.surface()->setScaleFloor(0.25);
    scene.surface()->setBudgetScale(double(state.range(0)) / 100);
    auto text = TextLayer::make();
    text->setFrame({40, 40, 400, 60});
    text->setFontSize(18);
    text->setString("128 pts\nHarvested 40");
    display.content()->addSublayer(text);
    LayerRecorder recorder;
    DrawList list;
    CompositorGl gl(device);
    auto frame = [&] {
      loop.advance(1.0 / 15);
      recorder.record(*display.content(), 1, 1920, 1080, loop.now(), list);
      int age = 0;
      const GLuint framebuffer = out.begin(age);
      out.end(gl.execute(list, framebuffer, true, age));
    };
    for (int i = 0; i < 5; i++) frame();
    for (auto _ : state) frame();
  }
}

void BM_Composite1080p(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  // The window's own framebuffer, without a stencil, as a window surface is.
  gpu::RenderTarget window(device, 1920, 1080);
  composite(state, device,
            {[&](int&) { return GLuint(window.framebuffer()); }, [](auto) { glFinish(); }});
}
BENCHMARK(BM_Composite1080p)
    ->Arg(100)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_Composite1080pSwap(benchmark::State& state) {
  ::Display* x = XOpenDisplay(nullptr);
  if (!x) {
    state.SkipWithError("no X server at DISPLAY (run it under Xvfb)");
    return;
  }
  {
    const int screen = DefaultScreen(x);
    const Window w = XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, 1920, 1080, 0, 0, 0);
    XMapWindow(x, w);
    XSync(x, False);
    gpu::Device device(gpu::NativeDisplay{EGL_PLATFORM_X11_KHR, x});
    auto surface = gpu::WindowSurface::create(
        device.context(), uint32_t(w), uint32_t(XVisualIDFromVisual(DefaultVisual(x, screen))));
    if (!surface || !surface->makeCurrent()) {
      state.SkipWithError("no window surface");
    } else {
      composite(state, device,
                {[&](int& age) {
                   surface->makeCurrent();
                   age = surface->bufferAge();
                   return GLuint(0);
                 },
                 [&](const DrawList::Clip* d) {
                   if (!d) {
                     surface->swapBuffers();
                     return;
                   }
                   const int rect[4] = {d->x0, d->y0, d->x1, d->y1};
                   surface->swapBuffers(rect);
                 }});
    }
    surface.reset();
    XDestroyWindow(x, w);
  }
  XCloseDisplay(x);
}
BENCHMARK(BM_Composite1080pSwap)->Arg(100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
