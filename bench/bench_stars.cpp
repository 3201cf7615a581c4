// What the starry sky costs. On the UI thread one star frame is a frame step: the
// loop, 96 bytes of uniforms encoded into the surface's frame and the comet
// placed (goal: at most 0.1 ms, no allocation). On the GPU the surface's frame is
// the sky's gradient over the whole 1920 × 1080 and one instanced draw of every
// catalogue star; the bare harness draws the star pipeline alone with nothing but
// the GL calls it needs, ending in glFinish so a software rasteriser's work is
// inside the measured (real) time.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <optional>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_count.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/surface_renderer.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/stars/star_list.h"
#include "scenes/stars/star_pipeline.h"
#include "scenes/stars/stars_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs_per_frame"] =
      double(pg::bench::allocationCount() - before) / double(std::max<long>(state.iterations(), 1));
}

// One frame step as the 15-per-second timer runs it, comet in the sky.
void BM_StarFrameStep(benchmark::State& state) {
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random(1);
  {
    Display display({kWidth, kHeight, 2, 0, "bench"}, loop);
    StarsScene scene(display, services.with(random), [] { return true; });
    scene.setComet(sky::Comet{sky::orionRA, 10});
    for (int i = 0; i < 3; i++) scene.frame(1.0 / 15);
    const long before = pg::bench::allocationCount();
    for (auto _ : state) scene.frame(1.0 / 15);
    reportAllocations(state, before);
    state.counters["stars"] = double(scene.starCount());
    scene.stop();
  }
}
BENCHMARK(BM_StarFrameStep)->Unit(benchmark::kMicrosecond);

// The star draw as the drawing side runs it: the scene's committed frame executed
// into the star surface's own texture (uniforms, the sky, one instanced draw),
// finished.
void BM_StarDrawSurface(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GPU");
    return;
  }
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random(1);
  {
    Display display({kWidth, kHeight, 1, 0, "bench"}, loop);
    StarsScene scene(display, services.with(random), [] { return false; });
    scene.frame((sky::orionRA - 48.8) / (sky::timeLapse * sky::siderealDegPerSecond));
    const auto& s = *scene.starLayer();
    const PixelSize px = s.pixelSize(display.scale());
    auto frame = [&] {
      scene.frame(1.0 / 15);
      const GLuint texture =
          device.surfaces().render({s.id(), s.contentVersion(), s.resources().get(),
                                    &s.committedFrame(), px.width, px.height});
      glFinish();
      return texture;
    };
    for (int i = 0; i < 3; i++)
      if (frame() == 0) {
        state.SkipWithError("the star surface was not drawn");
        break;
      }
    const long before = pg::bench::allocationCount();
    for (auto _ : state) frame();
    reportAllocations(state, before);
    state.counters["stars"] = double(scene.starCount());
    scene.stop();
  }
  device.state().invalidate();
}
BENCHMARK(BM_StarDrawSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The star pipeline drawn with bare GL: uniforms, one instanced strip, finish.
void BM_StarDrawBareGl(benchmark::State& state) {
  gpu::Device device;
  if (!device.ok() || !device.makeCurrent()) {
    state.SkipWithError("no GPU");
    return;
  }
  const gpu::PipelineDesc desc = sky::starPipelineDesc();
  const gpu::Program program = gpu::Program::build(device, desc.vertex, desc.fragment);
  if (!program) {
    state.SkipWithError(program.error().c_str());
    return;
  }
  program.bindUniformBlock("U", 0);
  Random random(1);
  const auto records = sky::starRecords(sky::catalog(), random);
  const sky::Camera camera({kWidth, kHeight});
  sky::StarUniforms u = sky::starUniforms(camera, 83.9, 0, 1, 1);

  gpu::RenderTarget target{device, int(kWidth), int(kHeight)};
  GLuint vao = 0, instances = 0, ubo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &instances);
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(records.size() * sizeof(sky::StarRecord)),
               records.data(), GL_STATIC_DRAW);
  for (GLuint i = 0; i < 2; i++) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(sky::StarRecord),
                          reinterpret_cast<const void*>(uintptr_t(i * 16)));
    glVertexAttribDivisor(i, 1);
  }
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  glUseProgram(program.id());
  target.bind();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  auto frame = [&] {
    u.sky[3] += float(1.0 / 15);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(records.size()));
    glFinish();
  };
  for (int i = 0; i < 3; i++) frame();
  const long before = pg::bench::allocationCount();
  for (auto _ : state) frame();
  reportAllocations(state, before);
  state.counters["stars"] = double(records.size());
  glDisable(GL_BLEND);
  glDeleteBuffers(1, &ubo);
  glDeleteBuffers(1, &instances);
  glDeleteVertexArrays(1, &vao);
  device.state().invalidate();
}
BENCHMARK(BM_StarDrawBareGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
