#include "scenes/shader/shader_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/log/log.h"
#include "scenes/shader/gpu_timing_log.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile prelude;
}

namespace {
constexpr GLuint kUniformBinding = 0;

// Our drawing goes into our own framebuffer, so any surface the shell has made
// current with the one context will do; switching surfaces every frame would cost a
// flush.
bool ensureCurrent() {
  auto& context = gpu::Context::shared();
  if (!context.ok()) return false;
  if (eglGetCurrentContext() == context.eglContext()) return true;
  return context.makeCurrent();
}

// The driver's message on one log line.
std::string oneLine(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += " | ";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}
}  // namespace

const EmbeddedFile& ShaderScene::shaderPrelude() {
  return embedded::prelude;
}

std::vector<gpu::ShaderPiece> ShaderScene::vertexPieces() {
  return {gpu::ShaderPiece("vertex stage", "#define PG_VERTEX\n"), shaderPrelude()};
}

std::vector<gpu::ShaderPiece> ShaderScene::fragmentPieces(const EmbeddedFile& source) {
  return {shaderPrelude(), source};
}

std::vector<gpu::ShaderPiece> ShaderScene::fragmentPieces(
    const std::vector<EmbeddedFile>& sources) {
  std::vector<gpu::ShaderPiece> pieces{shaderPrelude()};
  for (const EmbeddedFile& f : sources) pieces.emplace_back(f);
  return pieces;
}

void ShaderScene::record(std::string_view name, double seconds) {
  GpuTimingLog::shared().record(name, seconds);
}

ShaderScene::ShaderScene(Display& display, std::function<bool()> active, std::string name,
                         const EmbeddedFile& source, double fps, double renderScale, Events events)
    : ShaderScene(display, std::move(active), std::move(name), std::vector<EmbeddedFile>{source},
                  fps, renderScale, std::move(events)) {}

ShaderScene::ShaderScene(Display& display, std::function<bool()> active, std::string name,
                         std::vector<EmbeddedFile> sources, double fps, double renderScale,
                         Events events)
    : d_(display),
      active_(std::move(active)),
      surface_(SurfaceLayer::make()),
      fps_(fps),
      events_(std::move(events)),
      name_(std::move(name)) {
  if (!std::isfinite(fps_) || fps_ <= 0) {
    log(name_ + " shader scene: frame rate " + std::to_string(fps_) + " is unusable; using 30");
    fps_ = 30;
  }
  if (!active_) active_ = [] { return false; };

  surface_->setFrame(d_.bounds());
  surface_->setRenderScale(renderScale);
  surface_->setOpaque(true);
  d_.content()->addSublayer(surface_);

  buildGpu(sources);

  // Open in mid-flow, as if the scene had been running for four seconds.
  const float dt = float(1.0 / fps_);
  const int warmUp = int(std::floor(4 * fps_));
  for (int i = 0; i < warmUp; i++) step(dt);

  draw();  // opacity 0: black but for the dither

  timer_ = RunLoop::shared().every(1.0 / fps_, [this] { tick(); });
}

ShaderScene::~ShaderScene() {
  timer_.invalidate();
  // The texture dies with the scene; the layer must not keep its name.
  if (surface_->texture() == target_.texture().id()) surface_->setTexture(0, 0, 0);
  if (program_.valid() || target_.ok()) ensureCurrent();
}

void ShaderScene::buildGpu(const std::vector<EmbeddedFile>& sources) {
  if (!ensureCurrent()) return;  // no GPU: the context has logged it

  gpu::Program program = gpu::Program::build(vertexPieces(), fragmentPieces(sources));
  if (!program.valid()) {
    log(name_ + " shader: " + oneLine(program.error()));
    return;
  }
  program.bindUniformBlock("U", kUniformBinding);

  // A zero-sized display has nothing to draw; a target GL refuses is logged by it.
  PixelSize px = surface_->pixelSize(d_.scale());
  if (px.width <= 0 || px.height <= 0) return;
  gpu::RenderTarget target(px.width, px.height);
  if (!target.ok()) return;
  program_ = std::move(program);
  target_ = std::move(target);
  surface_->setTexture(target_.texture().id(), target_.width(), target_.height());

  ubo_ = gpu::Buffer::create();
  ubo_.setData(GL_UNIFORM_BUFFER, &u_, sizeof u_);
  vao_ = gpu::VertexArray::create();

  measuring_ = GpuTimingLog::shared().measuring();
  if (measuring_)
    for (auto& q : queries_) q = gpu::Query::timeElapsed();
}

double ShaderScene::time() const {
  return std::fmod(clock_, 3600.0);
}

Float2 ShaderScene::displaySize() const {
  Rect b = d_.bounds();
  return {float(b.width), float(b.height)};
}

void ShaderScene::step(float dt) {
  clock_ += dt;
  if (events_) events_(ev, extra, time(), dt, displaySize());
  if (afterStep) afterStep(*this);
}

void ShaderScene::tick() {
  if (!alive_ || !active_()) return;
  step(float(1.0 / fps_));
  opacity_ = std::min(1.0f, opacity_ + float(1.0 / fps_ / 1.5));
  draw();
}

void ShaderScene::stop() {
  if (!alive_) return;
  alive_ = false;
  timer_.invalidate();
  if (onStop) onStop();
}

void ShaderScene::pollTimings() {
  // Results arrive in order; stop at the first that is not ready yet.
  const auto now = std::chrono::steady_clock::now();
  for (int n = 0; n < kQueries; n++) {
    size_t i = size_t((nextQuery_ + n) % kQueries);
    auto& q = queries_[i];
    if (q.state() != gpu::Query::State::pending) continue;
    auto seconds = q.poll();
    if (!seconds) break;
    // A frame cannot take the GPU longer than the real time since it began; some
    // drivers answer nonsense for a query begun before their first rendering.
    if (*seconds <= std::chrono::duration<double>(now - queryStarts_[i]).count())
      record(name_, *seconds);
  }
}

void ShaderScene::draw() {
  if (!canDraw()) return;
  if (!ensureCurrent()) return;

  Float2 size = displaySize();
  u_.m0 = {size.x, size.y, float(time()), opacity_};
  u_.m1 = {float(target_.width()), float(target_.height()), extra.x, extra.y};
  u_.m2 = extra2;
  u_.ev = ev;

  auto& gl = gpu::GlState::current();
  target_.bind();
  gl.blend(gpu::Blend::none);
  program_.use();
  gl.bindVertexArray(vao_.id());
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_.id());
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u_, &u_);
  glBindBufferBase(GL_UNIFORM_BUFFER, kUniformBinding, ubo_.id());

  gpu::Query* timing = nullptr;
  if (measuring_) {
    pollTimings();
    auto& q = queries_[size_t(nextQuery_)];
    if (q.state() == gpu::Query::State::idle && q.begin()) {
      timing = &q;
      queryStarts_[size_t(nextQuery_)] = std::chrono::steady_clock::now();
      nextQuery_ = (nextQuery_ + 1) % kQueries;
    }
  }
  glDrawArrays(GL_TRIANGLES, 0, 3);
  if (timing) {
    timing->end();
    glFlush();  // hand the frame to the GPU now, so its time can be read a frame or two later
  }

  surface_->markDrawn();
}

}  // namespace pg
