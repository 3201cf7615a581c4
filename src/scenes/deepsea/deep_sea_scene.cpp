#include "scenes/deepsea/deep_sea_scene.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/defaults/defaults.h"
#include "platform/layers/transaction.h"
#include "scenes/deepsea/depth_gauge.h"

namespace pg {

namespace {
// Both camera values grow without wrapping here; makeUniforms() passes on their fractions, so this
// one repeats after about 833 s and the next after 400 s.
constexpr double kSinking = -0.0012;  // camY per second
constexpr double kForward = 0.0025;   // camZ per second
constexpr float kFadeIn = 0.5f;       // opacity per second: two seconds from black
}  // namespace

DeepSeaScene::DeepSeaScene(Display& display, const SceneServices& services,
                           std::function<bool()> active)
    : display_(display),
      active_(std::move(active)),
      loop_(services.loop),
      random_(services.random),
      surface_(SurfaceLayer::make()),
      gauge_(TextLayer::make()),
      life_(services.random, display.bounds().width, display.bounds().height) {
  surface_->setFrame(display_.bounds());
  surface_->setRenderScale(1);
  // Soft glows in the dark: a quarter of the scale still shows the same sea.
  surface_->setScaleFloor(0.25);
  surface_->setOpaque(true);
  display_.content()->addSublayer(surface_);

  gauge_->setContentsScale(display_.scale());
  placeGauge();
  gauge_->setFontName("");  // the system font; its digits share one width
  gauge_->setFontWeight(TextWeight::medium);
  gauge_->setFontSize(12);
  gauge_->setForegroundColor({0.55, 0.85, 0.95, 0.45});
  gauge_->setOpacity(0);
  display_.content()->addSublayer(gauge_);

  resources_ = deepsea::makeSeaResources(random_);
  surface_->setResources(resources_.gpu);

  life_.populate(services.settings.boolean("testShark").value_or(false));
  frame(0);
  timer_ = loop_.every(kStep, [this] { tick(); });
}

void DeepSeaScene::placeGauge() {
  // Above a bottom panel and right of a left one.
  const Rect free = display_.freeArea();
  gauge_->setFrame({free.x + 22, free.y + 18, 320, 18});
}

void DeepSeaScene::stop() {
  alive_ = false;
  timer_.invalidate();
}

void DeepSeaScene::tick() {
  // An empty active_ counts as inactive and is tested first, because calling an empty
  // std::function throws.
  if (alive_ && active_ && active_()) frame(kStep);
}

void DeepSeaScene::frame(double dt) {
  clock_ += dt;
  camY_ += kSinking * dt;
  camZ_ += kForward * dt;
  opacity_ = std::min(1.0f, opacity_ + kFadeIn * float(dt));
  life_.update(float(dt), clock_);
  draw();
  updateGauge();
}

void DeepSeaScene::draw() {
  const Rect b = display_.bounds();
  const PixelSize px = surface_->pixelSize(display_.scale());
  const deepsea::SeaUniforms u = deepsea::makeUniforms(
      {b.width, b.height, double(px.width), double(px.height), clock_, camY_, camZ_, opacity_});
  gpu::SurfaceFrame& f = surface_->beginFrame();
  encoder_.encode(f, resources_, u, std::span<const Creature>(life_.creatures()));
  surface_->commitFrame();
}

void DeepSeaScene::updateGauge() {
  // The text is only rebuilt when the numbers change, so a steady frame allocates nothing.
  const deepsea::GaugeReading reading = deepsea::readGauge(clock_);
  const bool textChanged = !lastReading_ || reading != *lastReading_;
  // During the fade the opacity differs on each step, so this return takes effect once opacity_
  // stays at 1, after about 60 steps.
  if (!textChanged && gauge_->opacity() == double(opacity_)) return;
  Transaction noFade;
  if (textChanged) {
    lastReading_ = reading;
    lastGauge_ = deepsea::gaugeText(reading);
    gauge_->setString(lastGauge_);
  }
  gauge_->setOpacity(opacity_);
}

}  // namespace pg
