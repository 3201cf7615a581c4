/*
 * Keeps a scene clock on a repeating timer and turns its state into frames of one full-screen
 * draw. A tick steps the clock, lets the event callback and the client change the slots and
 * record, then encodes a frame or, if the picture is calm, leaves the last one standing. The timer
 * is running, stopped (inactive or ended) or resting, when a loop time is kept so that missed
 * steps can be made up. refresh(), seenChanged() and stop() rely on resting_ to tell a rest from a
 * stop.
 */
#include "scenes/shader/shader_scene.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "scenes/shader/gpu_timing_log.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile prelude;
}

const EmbeddedFile& ShaderScene::shaderPrelude() {
  return embedded::prelude;
}

std::vector<gpu::ShaderPiece> ShaderScene::vertexPieces() {
  // The define has to come before the prelude, since a macro only affects the text after it.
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

std::shared_ptr<const gpu::SurfaceResources> ShaderScene::makeResources(
    const std::string& name, const std::vector<EmbeddedFile>& sources,
    std::shared_ptr<gpu::TimingSink> timings) {
  auto r = std::make_shared<gpu::SurfaceResources>(name);
  r->addPipeline({vertexPieces(), fragmentPieces(sources), gpu::Blend::none, 0});
  r->setTimingSink(std::move(timings));
  return r;
}

ShaderScene::ShaderScene(Display& display, const SceneServices& services,
                         std::function<bool()> active, std::string name, const EmbeddedFile& source,
                         double fps, double renderScale, Events events)
    : ShaderScene(display, services, std::move(active), std::move(name),
                  std::vector<EmbeddedFile>{source}, fps, renderScale, std::move(events)) {}

ShaderScene::ShaderScene(Display& display, const SceneServices& services,
                         std::function<bool()> active, std::string name,
                         std::vector<EmbeddedFile> sources, double fps, double renderScale,
                         Events events)
    : display_(display),
      loop_(services.loop),
      active_(std::move(active)),
      surface_(SurfaceLayer::make()),
      fps_(fps),
      events_(std::move(events)),
      name_(std::move(name)) {
  // The step length and the timer period are both 1 / fps_, so zero, NaN or infinity has to be
  // replaced before anything below divides by it.
  if (!std::isfinite(fps_) || fps_ <= 0) {
    log(name_ + " shader scene: frame rate " + std::to_string(fps_) + " is unusable; using 30");
    fps_ = 30;
  }
  if (!active_) active_ = [] { return false; };

  surface_->setFrame(display_.bounds());
  surface_->setRenderScale(renderScale);
  surface_->setOpaque(true);
  display_.content()->addSublayer(surface_);

  // The log is the main thread's; the thread that draws only ever sees the sink.
  if (GpuTimingLog* log = display_.gpuTimings(); log && log->measuring())
    timings_ = gpu::TimingSink::make(
        loop_, [log, name = name_](double s, long n) { log->record(name, s, n); });
  surface_->setResources(makeResources(name_, sources, timings_));

  // Open in mid-flow, as if the scene had been running for four seconds.
  const float dt = float(1.0 / fps_);
  // At 30 frames a second this makes 120 steps. Opacity grows only in tick(), so it is still 0
  // afterwards, and no client hears these steps because none can be set yet.
  const int warmUp = int(std::floor(4 * fps_));
  for (int i = 0; i < warmUp; i++) step(dt);

  draw();  // opacity 0: black but for the dither

  startTimer(1.0 / fps_);
}

ShaderScene::~ShaderScene() {
  timer_.invalidate();
  // Frames still on the GPU may report later; the log may be gone by then.
  if (timings_) timings_->close();
}

bool ShaderScene::canDraw() const {
  PixelSize px = surface_->pixelSize(display_.scale());
  return px.width > 0 && px.height > 0;
}

double ShaderScene::time() const {
  // A clock of 3605 s gives 5. The shader gets this as a float, which would lose precision if the
  // value grew without end.
  return std::fmod(clock_, 3600.0);
}

Float2 ShaderScene::displaySize() const {
  Rect b = display_.bounds();
  return {float(b.width), float(b.height)};
}

void ShaderScene::step(float dt) {
  ++steps_;
  clock_ += dt;
  if (events_) events_(eventSlots, sceneValues, time(), dt, displaySize());
  if (client_) client_->stepped(*this);
}

void ShaderScene::startTimer(double delay) {
  timer_ = loop_.schedule(delay, 1.0 / fps_, [this] { tick(); });
}

void ShaderScene::refresh(bool active) {
  if (resting_) {
    // The next tick stops it, as it would have without the rest.
    if (!active) wake();
    return;
  }
  // A timer that is still valid is left alone, so repeated calls can't start a second one. Going
  // inactive needs nothing here: the next tick() sees it and stops.
  if (!active || !alive_ || timer_.valid()) return;
  if (client_) client_->runningChanged(true);
  startTimer(1.0 / fps_);
}

void ShaderScene::tick() {
  if (!alive_) return;
  if (!active_()) {
    timer_.invalidate();
    if (client_) client_->runningChanged(false);
    return;
  }
  step(float(1.0 / fps_));
  // Adds 1/45 per tick at 30 frames a second, so full opacity takes about 45 ticks.
  opacity_ = std::min(1.0f, opacity_ + float(1.0 / fps_ / 1.5));
  if (!calm())
    draw();
  else if (!display_.seen())
    rest();
}

void ShaderScene::seenChanged(bool seen) {
  if (seen) wake();
}

void ShaderScene::rest() {
  timer_.invalidate();
  // The client isn't told of a rest, so for it the scene is still running; stop() counts resting
  // as running for that reason.
  resting_ = true;
  restedAt_ = loop_.now();
}

void ShaderScene::wake() {
  if (!resting_) return;
  resting_ = false;
  const double interval = 1.0 / fps_;
  const double now = loop_.now();
  // Example at 30 frames a second: woken 0.11 s after resting, 3 ticks were missed. The clock
  // jumps two steps, step() adds the third, and the timer first fires 4/30 - 0.11, about 0.023 s,
  // later.
  double missed = std::max(0.0, std::floor((now - restedAt_) / interval));
  // Rounding must neither drop the tick due right now nor count one still to come.
  while (restedAt_ + (missed + 1) * interval <= now) ++missed;
  while (missed > 0 && restedAt_ + missed * interval > now) --missed;
  if (missed >= 1) {
    // Calm all along: the missed steps moved the clock and nothing else, and this
    // one reads the games as they stand now.
    const float dt = float(interval);
    clock_ += (missed - 1) * double(dt);
    step(dt);
    draw();
  }
  // In step with the ticks it missed.
  startTimer(restedAt_ + (missed + 1) * interval - now);
}

void ShaderScene::setCalm(double interval, std::function<bool()> busy) {
  // An interval of 0, also used for negative or non-finite values, turns calm off, so every active
  // tick calls draw().
  calmInterval_ = std::isfinite(interval) ? std::max(0.0, interval) : 0;
  busy_ = std::move(busy);
}

namespace {

int usedSlots(const EventSlots& slots) {
  return int(std::count_if(slots.begin(), slots.end(), [](const Float4& s) { return s.w != 0; }));
}

bool same(const Float4& a, const Float4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

bool ShaderScene::calm() {
  // drawnAt_ starts far in the past, so a scene that has never encoded a frame isn't calm and
  // can't rest. busy_ is asked only once these cheaper tests pass.
  if (calmInterval_ <= 0 || opacity_ < 1 || clock_ - drawnAt_ >= calmInterval_) return false;
  if (busy_ && busy_()) return false;
  return usedSlots(eventSlots) == drawnSlots_ && same(sceneRecord, uniforms_.record);
}

void ShaderScene::stop() {
  if (!alive_) return;
  alive_ = false;
  // Read before both are cleared below. alive_ is already false, so a client calling stop() again
  // from these callbacks returns at once.
  const bool running = timer_.valid() || resting_;
  resting_ = false;
  timer_.invalidate();
  if (client_) {
    if (running) client_->runningChanged(false);
    client_->stopped();
  }
}

void ShaderScene::draw() {
  if (!canDraw()) return;
  Float2 size = displaySize();
  PixelSize px = surface_->pixelSize(display_.scale());
  uniforms_.frame = {size.x, size.y, float(time()), opacity_};
  uniforms_.surface = {float(px.width), float(px.height), sceneValues.x, sceneValues.y};
  uniforms_.record = sceneRecord;
  uniforms_.slots = eventSlots;
  // calm() compares against these and uniforms_.record, so they change only when a frame is
  // encoded.
  drawnAt_ = clock_;
  drawnSlots_ = usedSlots(eventSlots);
  gpu::SurfaceFrame& f = surface_->beginFrame();
  f.setUniforms(uniforms_);
  f.drawFullScreen(0);
  surface_->commitFrame();
}

std::unique_ptr<Scene> withScaleFloor(std::unique_ptr<ShaderScene> scene, double floor) {
  scene->surface()->setScaleFloor(floor);
  return scene;
}

}  // namespace pg
