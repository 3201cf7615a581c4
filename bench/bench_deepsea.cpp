// What the deep-sea scene costs. Step: one simulation step of 1/30 s with the list
// full (80 creatures of every kind). Tick: everything the main thread does per
// frame (the step, the frame's encoding with the sort, the gauge). Frame: the whole
// path on a 1920 × 1080 point display a minute in (timer tick, the surface's three draws,
// compositing with the gauge into a screen-sized target) next to a bare harness
// that makes the same three draws from the same bytes straight into a target.
// Each frame ends in glFinish so a software rasteriser's work is inside the time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <optional>

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/layers/surface_layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/deepsea/deep_sea_scene.h"
#include "scenes/deepsea/sea_life.h"
#include "scenes/display.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

constexpr double kWidth = 1920, kHeight = 1080;

struct Env {
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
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
  Display display({kWidth, kHeight, 2, 25, "bench"}, env.loop);
  DeepSeaScene scene(display, env.services.with(r), [] { return true; });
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

// The three draws with nothing around them: programs, buffers and vertex arrays
// made once; per frame the uniform and instance bytes are uploaded and drawn.
class BareHarness {
 public:
  BareHarness(gpu::Device& device, const gpu::SurfaceResources& res, int w, int h)
      : device(device), res_(res), target_(device, w, h) {
    for (const auto& p : res.pipelines()) {
      programs_.push_back(gpu::Program::build(device, p.vertex, p.fragment));
      if (!programs_.back()) return;
      programs_.back().bindUniformBlock("U", 0);
    }
    glGenBuffers(1, &ubo_);
    glGenBuffers(1, &instances_);
    for (const auto& b : res.staticBuffers()) {
      GLuint id = 0;
      glGenBuffers(1, &id);
      glBindBuffer(GL_ARRAY_BUFFER, id);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.size()), b.data(), GL_STATIC_DRAW);
      statics_.push_back(id);
    }
    glGenVertexArrays(1, &vao_);
    ok_ = target_.ok();
  }
  ~BareHarness() {
    glDeleteBuffers(1, &ubo_);
    glDeleteBuffers(1, &instances_);
    for (GLuint id : statics_) glDeleteBuffers(1, &id);
    glDeleteVertexArrays(1, &vao_);
    device.state().invalidate();
  }
  bool ok() const { return ok_; }

  void draw(const gpu::SurfaceFrame& f) {
    device.state().invalidate();
    target_.bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(f.uniforms().size()), f.uniforms().data(),
                 GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
    glBindBuffer(GL_ARRAY_BUFFER, instances_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.instances().size()), f.instances().data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(vao_);
    for (const auto& d : f.draws()) {
      const auto& p = res_.pipelines()[size_t(d.pipeline)];
      glUseProgram(programs_[size_t(d.pipeline)].id());
      if (p.blend == gpu::Blend::none) {
        glDisable(GL_BLEND);
      } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (d.source == gpu::SurfaceFrame::Source::none) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        continue;
      }
      glBindBuffer(GL_ARRAY_BUFFER, d.source == gpu::SurfaceFrame::Source::staticBuffer
                                        ? statics_[size_t(d.staticBuffer)]
                                        : instances_);
      const GLsizei stride = GLsizei(16 * p.instanceVec4s);
      for (int i = 0; i < p.instanceVec4s; i++) {
        glEnableVertexAttribArray(GLuint(i));
        glVertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(uintptr_t(d.firstByte + 16 * i)));
        glVertexAttribDivisor(GLuint(i), 1);
      }
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(d.instances));
      for (int i = 0; i < p.instanceVec4s; i++) glDisableVertexAttribArray(GLuint(i));
    }
    device.state().invalidate();
  }

 private:
  gpu::Device& device;
  const gpu::SurfaceResources& res_;
  gpu::RenderTarget target_;
  std::vector<gpu::Program> programs_;
  std::vector<GLuint> statics_;
  GLuint ubo_ = 0, instances_ = 0, vao_ = 0;
  bool ok_ = false;
};

void BM_GpuFrame(benchmark::State& state) {
  gpu::Device device;
  Env env;
  Random r(5);
  Display display({kWidth, kHeight, 1, 25, "bench"}, env.loop);
  DeepSeaScene scene(display, env.services.with(r), [] { return true; });
  // A minute in: the population the scene settles into, not the worst case.
  env.loop.advance(60);
  Compositor compositor(device);
  gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
  const PixelSize px = scene.surface()->pixelSize(display.scale());
  BareHarness bare(device, *scene.resources().gpu, px.width, px.height);
  if (!compositor.ok() || !screen.ok() || !bare.ok()) {
    state.SkipWithError("no GPU");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double sceneSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    env.loop.advance(1.0 / 30);
    compositor.draw(*display.content(), display.scale(), screen, env.loop.now());
    glFinish();
    auto t1 = Clock::now();
    bare.draw(scene.surface()->committedFrame());
    glFinish();
    auto t2 = Clock::now();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["scene_ms"] = sceneSeconds / n * 1000;
  state.counters["bare_ms"] = bareSeconds / n * 1000;
  state.counters["ratio"] = sceneSeconds / bareSeconds;
  state.counters["creatures"] = double(scene.life().creatures().size());
}
BENCHMARK(BM_GpuFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
