// What a frame of each shader-only scene costs at 1920 × 1080 points: the whole path
// (timer tick, step, draw, compositing into a screen-sized target) against the same
// shader drawn with bare GL at the scene's render scale, as a ratio, with the
// absolute time per frame. Every frame ends in glFinish so a software rasteriser's
// work is inside the measured time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <optional>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/compositor/compositor.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/shader.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/aurora_scene.h"
#include "scenes/shader/blackhole_scene.h"
#include "scenes/shader/campfire_scene.h"
#include "scenes/shader/lava_scene.h"
#include "scenes/shader/shader_scene.h"
#include "scenes/shader/solar_scene.h"
#include "scenes/shader/sun_scene.h"
#include "scenes/shader/volcano_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile aurora;
extern const EmbeddedFile campfire;
extern const EmbeddedFile lava;
extern const EmbeddedFile volcano;
extern const EmbeddedFile sun;
extern const EmbeddedFile blackhole;
extern const EmbeddedFile solar;
}  // namespace embedded
namespace {

constexpr double kWidth = 1920, kHeight = 1080;
// Used for the bare loop and as the iteration count of each registered case, so both averages
// cover the same number of timed frames.
constexpr int kFrames = 3;

// One row per benchmark. The scene gets its own render scale from its factory; renderScale here
// sizes only the bare target, so the two must agree or full_over_bare compares different pixel
// counts. fps sets the time step in both runs.
struct SceneCase {
  const char* name;
  std::unique_ptr<Scene> (*make)(Display&, const SceneServices&, std::function<bool()>);
  const EmbeddedFile* source;
  double fps;
  double renderScale;
};

const SceneCase kScenes[] = {
    {"aurora", &makeAuroraScene, &embedded::aurora, 15, 0.45},
    {"campfire", &makeCampfireScene, &embedded::campfire, 30, 0.8},
    {"lava", &makeLavaScene, &embedded::lava, 30, 0.7},
    {"volcano", &makeVolcanoScene, &embedded::volcano, 30, 0.8},
    {"sun", &makeSunScene, &embedded::sun, 30, 0.8},
    {"blackhole", &makeBlackHoleScene, &embedded::blackhole, 30, 0.6},
    {"solar", &makeSolarSystemScene, &embedded::solar, 30, 0.9},
};

// A virtual clock and an empty settings store in a fresh folder.
struct Env {
  gpu::Device device;  // first: what is drawn with it goes before it
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
};

// Seconds per frame of the shader alone: one program, one target, one triangle.
double bareSecondsPerFrame(gpu::Device& device, const SceneCase& c) {
  const int w = int(kWidth * c.renderScale), h = int(kHeight * c.renderScale);
  auto compile = [](GLenum type, const std::string& text) {
    GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, gpu::assembleShaderSource(ShaderScene::vertexPieces()));
  GLuint fs = compile(GL_FRAGMENT_SHADER,
                      gpu::assembleShaderSource(ShaderScene::fragmentPieces(*c.source)));
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return -1;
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
  u.frame = {float(kWidth), float(kHeight), 20, 1};
  u.surface = {float(w), float(h), 0, 0};
  glGenBuffers(1, &ubo);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof u, &u, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  glUseProgram(program);
  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  auto frame = [&] {
    u.frame.z += float(1.0 / c.fps);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  };
  frame();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; i++) frame();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
  glDeleteBuffers(1, &ubo);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  device.state().invalidate();
  return seconds;
}

// The whole path per frame; counters: the bare shader's time and the ratio.
void BM_SceneFrame(benchmark::State& state, const SceneCase& c) {
  Env env;
  gpu::Device& device = env.device;
  Display display({kWidth, kHeight, 1, 0, "bench"}, env.loop);
  display.scene = c.make(display, env.services, [] { return true; });
  auto& scene = dynamic_cast<ShaderScene&>(*display.scene);
  Compositor compositor(device);
  gpu::RenderTarget screen{device, int(kWidth), int(kHeight)};
  if (!scene.canDraw() || !compositor.ok() || !screen.ok()) {
    state.SkipWithError("no GPU");
    return;
  }
  // Still fading in: the shader's work per pixel is the same at any opacity.
  auto frame = [&] {
    env.loop.advance(1.0 / c.fps);
    compositor.draw(*display.content(), display.scale(), screen, env.loop.now());
    glFinish();
  };
  frame();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  const double full =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      double(state.iterations());
  const PixelSize surface = scene.surface()->pixelSize(display.scale());
  state.counters["surface_px"] = double(surface.width) * double(surface.height);
  display.scene.reset();
  display.clear();
  const double bare = bareSecondsPerFrame(device, c);
  if (bare <= 0) {
    state.SkipWithError("the shader did not link");
    return;
  }
  state.counters["bare_ms"] = bare * 1000;
  state.counters["full_over_bare"] = full / bare;
}

// The initialiser runs during static initialisation, so the cases are registered before main
// starts the benchmarks. kScenes is defined earlier in the same file and is therefore ready by
// then.
const bool kRegistered = [] {
  for (const SceneCase& c : kScenes)
    benchmark::RegisterBenchmark((std::string("BM_SceneFrame/") + c.name).c_str(), BM_SceneFrame, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(kFrames);
  return true;
}();

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
