/*
 * Runs the zoo on one display: a repeating timer steps the world, and each step rebuilds the draw
 * list and commits a GPU frame. tick and frame both go through step, which advances the clock
 * first because ZooWorld::update expects a clock that already includes dt. The constructor updates
 * and draws once with no time passed before it starts the timer.
 */
#include "scenes/zoo/zoo_scene.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"

namespace pg {
namespace {

// The world needs some room to place its cast; an empty display only gets none drawn.
float side(double points, bool& bad) {
  // Infinity would pass the >= 1 test, so it needs its own check.
  if (std::isfinite(points) && points >= 1) return float(points);
  bad = true;
  return 1;
}

}  // namespace

ZooScene::ZooScene(Display& display, const SceneServices& services, std::function<bool()> active)
    : display_(display),
      active_(std::move(active)),
      loop_(services.loop),
      surface_(SurfaceLayer::make()),
      world_(side(display.bounds().width, emptyDisplay_),
             side(display.bounds().height, emptyDisplay_), services.random) {
  // Calling an empty std::function throws, so a missing callback becomes one that leaves the timer
  // idle.
  if (!active_) active_ = [] { return false; };
  if (emptyDisplay_) log("zoo: the display has no area; the scene draws nothing");
  surface_->setFrame(display_.bounds());
  surface_->setRenderScale(1);
  surface_->setOpaque(true);
  surface_->setResources(zooPipelines().resources);
  display_.content()->addSublayer(surface_);

  world_.populate();
  world_.update(0, clock_);
  draw();  // opacity 0: black
  timer_ = loop_.every(1.0 / kFps, [this] { tick(); });
}

void ZooScene::stop() {
  alive_ = false;
  timer_.invalidate();
}

void ZooScene::tick() {
  if (!alive_ || !active_()) return;
  step(float(1.0 / kFps), float(1.0 / 45));
}

void ZooScene::frame(float dt) {
  step(dt, dt / 1.5f);
}

void ZooScene::step(float dt, float fade) {
  clock_ += dt;
  // tick passes 1/45, so 45 ticks of 1/30 s reach full opacity.
  opacity_ = std::min(1.0f, opacity_ + fade);
  world_.update(dt, clock_);
  draw();
}

ZooUniforms ZooScene::uniforms() const {
  const Rect b = display_.bounds();
  const PixelSize px = surface_->pixelSize(display_.scale());
  ZooUniforms u;
  // The clock wraps while still a double; below 3600 a float resolves steps finer than a
  // millisecond.
  u.frame = {float(b.width), float(b.height), float(std::fmod(clock_, 3600.0)), opacity_};
  u.surface = {float(px.width), float(px.height), 0, 0};
  return u;
}

void ZooScene::draw() {
  // A zero-sized display has nothing to show; the world still moves.
  const PixelSize px = surface_->pixelSize(display_.scale());
  if (px.width <= 0 || px.height <= 0) return;
  list_.build(world_.animals(), world_.height());
  encodeZooFrame(surface_->beginFrame(), uniforms(), list_, zooPipelines());
  surface_->commitFrame();
}

}  // namespace pg
