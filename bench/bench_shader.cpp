// What one shader-scene frame costs: the aurora at 1920 × 1080 points × 0.45 through
// the whole path (timer tick, step, uniform upload, draw, compositing into an
// offscreen screen-sized target), the same shader drawn with bare GL at the same size,
// and the framework's own cost on a tiny flat shader. Each frame ends in glFinish so
// a software rasteriser's work is inside the measured time (real time, not CPU time
// of this thread). Heap allocations per frame are counted through operator new.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "allocation_count.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/shader.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/aurora_scene.h"
#include "scenes/shader/shader_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile aurora;
}
namespace {

constexpr double kWidth = 1920, kHeight = 1080, kRenderScale = 0.45;

// A virtual clock and an empty settings store in a fresh folder (no "gpuStats").
struct Env {
  gpu::Device device;  // first: what is drawn with it goes before it
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
};

void reportAllocations(benchmark::State& state, long before, long frames) {
  state.counters["allocs_per_frame"] =
      double(pg::bench::allocationCount() - before) / double(std::max(frames, 1L));
}

// Timer tick → step → draw into the scene's surface → compositor → finish.
void BM_AuroraFullPath(benchmark::State& state) {
  Env env;
  gpu::Device& device = env.device;
  Display display({kWidth, kHeight, 1, 0, "bench"}, env.loop);
  display.scene = makeAuroraScene(display, env.services, [] { return true; });
  auto& scene = dynamic_cast<ShaderScene&>(*display.scene);
  struct StepCount final : ShaderSceneClient {
    long steps = 0;
    void stepped(ShaderScene&) override { steps++; }
  };
  auto counter = std::make_shared<StepCount>();
  scene.setClient(counter);
  long& steps = counter->steps;
  Compositor compositor(device);
  gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
  if (!scene.canDraw() || !compositor.ok() || !screen.ok()) {
    state.SkipWithError("no GPU");
    return;
  }
  auto frame = [&] {
    env.loop.advance(1.0 / 15);
    compositor.draw(*display.content(), display.scale(), screen, env.loop.now());
    glFinish();
  };
  for (int i = 0; i < 3; i++) frame();  // caches and buffers settle
  steps = 0;
  long before = pg::bench::allocationCount();
  for (auto _ : state) frame();
  reportAllocations(state, before, long(state.iterations()));
  state.counters["steps_per_frame"] = double(steps) / double(state.iterations());
  state.counters["surface_px"] = double(scene.surface()->pixelSize(display.scale()).width *
                                        scene.surface()->pixelSize(display.scale()).height);
}
BENCHMARK(BM_AuroraFullPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The main thread's share of a frame when a render thread draws: the timer tick
// (step and frame encoding) and recording the tree into a draw list. No GL.
void BM_AuroraMainThread(benchmark::State& state) {
  Env env;
  Display display({kWidth, kHeight, 1, 0, "bench"}, env.loop);
  display.scene = makeAuroraScene(display, env.services, [] { return true; });
  LayerRecorder recorder;
  DrawList list;
  auto frame = [&] {
    env.loop.advance(1.0 / 15);
    recorder.record(*display.content(), display.scale(), int(kWidth), int(kHeight), env.loop.now(),
                    list);
  };
  for (int i = 0; i < 3; i++) frame();
  long before = pg::bench::allocationCount();
  for (auto _ : state) frame();
  reportAllocations(state, before, long(state.iterations()));
}
BENCHMARK(BM_AuroraMainThread)->Unit(benchmark::kMicrosecond);

// The render thread's share: the recorded list executed (the surface frame run,
// then composited), with its allocations.
void BM_AuroraRenderThread(benchmark::State& state) {
  Env env;
  gpu::Device& device = env.device;
  Display display({kWidth, kHeight, 1, 0, "bench"}, env.loop);
  display.scene = makeAuroraScene(display, env.services, [] { return true; });
  LayerRecorder recorder;
  CompositorGl gl(device);
  gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
  DrawList list;
  if (!gl.ok() || !screen.ok()) {
    state.SkipWithError("no GPU");
    return;
  }
  auto frame = [&] {
    env.loop.advance(1.0 / 15);
    recorder.record(*display.content(), display.scale(), int(kWidth), int(kHeight), env.loop.now(),
                    list);
    const long before = pg::bench::allocationCount();
    gl.execute(list, screen);
    glFinish();
    return pg::bench::allocationCount() - before;
  };
  for (int i = 0; i < 3; i++) frame();
  long allocations = 0;
  for (auto _ : state) allocations += frame();
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_AuroraRenderThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same shader at the same size with nothing but the GL calls a frame needs.
void BM_AuroraBareGl(benchmark::State& state) {
  Env env;
  gpu::Device& device = env.device;
  const int w = int(kWidth * kRenderScale), h = int(kHeight * kRenderScale);
  auto compile = [](GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, gpu::assembleShaderSource(ShaderScene::vertexPieces()));
  GLuint fs = compile(GL_FRAGMENT_SHADER,
                      gpu::assembleShaderSource(ShaderScene::fragmentPieces(embedded::aurora)));
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    state.SkipWithError("aurora did not link");
    return;
  }
  glUniformBlockBinding(program, glGetUniformBlockIndex(program, "U"), 0);
  GLuint texture = 0, framebuffer = 0, vao = 0, ubo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  ShaderUniforms u{};
  u.frame = {float(kWidth), float(kHeight), 4, 1};
  u.surface = {float(w), float(h), 0, 0};
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  glUseProgram(program);
  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  auto frame = [&] {
    u.frame.z += float(1.0 / 15);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  };
  for (int i = 0; i < 3; i++) frame();
  long before = pg::bench::allocationCount();
  for (auto _ : state) frame();
  reportAllocations(state, before, long(state.iterations()));
  state.counters["surface_px"] = double(w * h);
  glDeleteBuffers(1, &ubo);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  device.state().invalidate();
}
BENCHMARK(BM_AuroraBareGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The framework around the shader: a 16 × 16 flat shader, ticks only, with an
// event callback that keeps a slot busy, as event-driven scenes do.
const EmbeddedFile kFlat{"bench/flat.glsl", R"(
vec4 mainf(VOut v) { return vec4(vec3(0.5) * frame.w + slots[0].x * 0.0 + dither(v.pos.xy), 1.0); }
)"};

void BM_ShaderSceneTick(benchmark::State& state) {
  Env env;
  Display display({16, 16, 1, 0, "bench"}, env.loop);
  auto events = [](EventSlots& slots, Float2& values, double time, float, Float2) {
    slots[0] = {float(time), 0, 0, 1};
    values.x = float(time);
  };
  ShaderScene scene(
      display, env.services, [] { return true; }, "flat", kFlat, 30, 1.0, events);
  for (int i = 0; i < 3; i++) scene.tick();
  glFinish();
  long before = pg::bench::allocationCount();
  for (auto _ : state) scene.tick();
  glFinish();
  reportAllocations(state, before, long(state.iterations()));
}
BENCHMARK(BM_ShaderSceneTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
