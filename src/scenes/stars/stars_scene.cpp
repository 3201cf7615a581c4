/*
 * Stacks a star surface, a comet layer and a ground silhouette in a display and keeps them moving.
 * A repeating timer drives frame(), which steps the loop, then draws stars and comet from the same
 * angle and camera. Meteors and airliners run beside it in two chains of one-shot timers, where
 * each call arms the next. Their layers go just under the ground, and removeLater() takes them
 * down. Timer callbacks hold a bare `this`, so the timers must not outlive the scene.
 */
#include "scenes/stars/stars_scene.h"

#include <utility>

#include "platform/layers/transaction.h"
#include "scenes/stars/airplane.h"
#include "scenes/stars/meteor.h"
#include "scenes/stars/sky_backdrop.h"

namespace pg {

namespace {
// Run-loop seconds a meteor or an airliner stays in the tree after its flight.
constexpr double kMeteorGrace = 0.3;
constexpr double kAirplaneGrace = 0.5;

// Moves the bitmap into shared ownership; no bitmap becomes a null pointer, which the
// constructor's `if` tests rely on to leave a layer without contents.
std::shared_ptr<const Bitmap> shared(std::optional<Bitmap> bitmap) {
  if (!bitmap) return nullptr;
  return std::make_shared<const Bitmap>(std::move(*bitmap));
}
}  // namespace

StarsScene::StarsScene(Display& display, const SceneServices& services,
                       std::function<bool()> active, std::span<const sky::Star> stars)
    : display_(display),
      active_(std::move(active)),
      runLoop_(services.loop),
      random_(services.random),
      camera_(display.bounds().size()),
      surface_(SurfaceLayer::make()),
      cometLayer_(Layer::make()),
      ground_(Layer::make()) {
  const Rect bounds = display_.bounds();
  const double scale = display_.scale();
  const auto& content = display_.content();

  // The sky is drawn in the stars' surface: one opaque picture over the screen, which
  // the composite copies in place of blending the stars over a sky picture.
  surface_->setFrame(bounds);
  surface_->setRenderScale(1);
  surface_->setOpaque(true);
  content->addSublayer(surface_);
  cometLayer_->setContentsScale(scale);
  cometLayer_->setHidden(true);
  content->addSublayer(cometLayer_);
  ground_->setContentsScale(scale);
  content->addSublayer(ground_);

  // The band's pixel height becomes points here: 400 pixels at scale 2 give a frame 200 points
  // high. The frame is set first because the next call moves the bitmap away.
  if (auto ground = shared(sky::drawGroundBitmap(camera_, scale, random_))) {
    ground_->setFrame({bounds.x, bounds.y, bounds.width, ground->heightPx() / scale});
    ground_->setContents(std::move(ground));
  }

  const std::vector<sky::StarRecord> records = sky::starRecords(stars, random_);
  stars_ = sky::makeStarResources(records);
  surface_->setResources(stars_.resources);

  comet_ = sky::pickComet(random_);
  if (auto sprite = shared(sky::drawCometSprite(bounds.height, scale))) {
    // Bounds are read from the sprite before it is moved. With the anchor on the comet's head,
    // placeComet() can position the layer by the head and rotate it about that point.
    cometLayer_->setBounds({0, 0, sprite->widthPx() / scale, sprite->heightPx() / scale});
    cometLayer_->setAnchorPoint(sky::cometHeadAnchor);
    cometLayer_->setContents(std::move(sprite));
  }

  // Shows a first picture without waiting for the timer. It needs the resources and the comet set
  // above.
  frame(0);
  // An empty `active` function counts as inactive, so the timer then never steps the loop.
  frameTimer_ = runLoop_.every(kFrameInterval, [this] {
    if (alive_ && active_ && active_()) frame(kFrameInterval);
  });
  scheduleAirplane(random_.uniform(10, 25));
  scheduleMeteor(random_.uniform(6, 15));
}

StarsScene::~StarsScene() {
  frameTimer_.invalidate();
  meteorTimer_.invalidate();
  airplaneTimer_.invalidate();
  // Their removal timers die with the scene; take them down now.
  for (auto& [id, r] : removals_)
    if (auto l = r.layer.lock()) l->removeFromSuperlayer();
  removals_.clear();
}

// The removal timers are left running, so meteors and airliners already in flight still finish and
// are taken down.
void StarsScene::stop() {
  alive_ = false;
  frameTimer_.invalidate();
}

// The comet is replaced when the loop jumps back, and the camera is rebuilt if the screen's size
// changed, both before drawing, so stars and comet share one projection.
void StarsScene::frame(double dt) {
  if (loop_.step(dt)) comet_ = sky::pickComet(random_);
  const Size size = display_.bounds().size();
  if (!(camera_.size == size)) camera_ = sky::Camera(size);
  drawStars();
  placeComet();
}

void StarsScene::drawStars() {
  gpu::SurfaceFrame& f = surface_->beginFrame();
  f.setUniforms(
      sky::starUniforms(camera_, loop_.lst, loop_.clock, display_.scale(), loop_.opacity));
  // The sky goes first because it covers the whole surface; the stars are then blended over it.
  f.drawFullScreen(stars_.skyPipeline);
  f.drawQuadsFromBuffer(stars_.pipeline, stars_.buffer, stars_.count);
  surface_->commitFrame();
}

// Hides the layer when there is no comet, when its place does not project, or when the sprite
// could not be drawn. Otherwise it is unhidden last, after its new place and opacity are set.
void StarsScene::placeComet() {
  Transaction t;
  const auto at = comet_ ? sky::placeComet(*comet_, loop_.lst, camera_) : std::nullopt;
  if (!at || !cometLayer_->contents()) {
    cometLayer_->setHidden(true);
    return;
  }
  cometLayer_->setPosition(at->head);
  cometLayer_->setRotation(at->rotation);
  cometLayer_->setOpacity(loop_.opacity);
  cometLayer_->setHidden(false);
}

void StarsScene::setComet(std::optional<sky::Comet> comet) {
  comet_ = comet;
  placeComet();
}

void StarsScene::scheduleMeteor(double after) {
  nextMeteorAt_ = runLoop_.now() + after;
  meteorTimer_ = runLoop_.after(after, [this] { meteorCall(); });
}

void StarsScene::meteorCall() {
  if (!alive_) return;
  // A meteor's layer is not given the loop's opacity, so one launched during a fade would not dim
  // with the stars. The next call is scheduled even when this one is skipped, or the chain would
  // end.
  if (active_ && active_() && !loop_.fading()) launchMeteor();
  scheduleMeteor(random_.uniform(10, 40));
}

void StarsScene::scheduleAirplane(double after) {
  nextAirplaneAt_ = runLoop_.now() + after;
  airplaneTimer_ = runLoop_.after(after, [this] { airplaneCall(); });
}

void StarsScene::airplaneCall() {
  if (!alive_) return;
  if (active_ && active_()) launchAirplane();
  scheduleAirplane(random_.uniform(60, 180));
}

std::shared_ptr<Layer> StarsScene::launchMeteor() {
  return launchMeteor(sky::drawMeteor(random_, display_.bounds().size()));
}

// The flight begins at the content layer's present time, while its removal counts run-loop time;
// the grace covers a small gap between the two.
std::shared_ptr<Layer> StarsScene::launchMeteor(const sky::MeteorPath& path) {
  const auto& content = display_.content();
  auto layer = sky::buildMeteor(path, display_.bounds(), content->localTime());
  content->insertSublayerBelow(layer, ground_.get());
  removeLater(layer, path.duration + kMeteorGrace);
  return layer;
}

std::shared_ptr<Layer> StarsScene::launchAirplane() {
  return launchAirplane(sky::drawFlight(random_, display_.bounds().size()));
}

std::shared_ptr<Layer> StarsScene::launchAirplane(const sky::Flight& flight) {
  const auto& content = display_.content();
  auto layer = sky::buildAirplane(flight, content->localTime());
  content->insertSublayerBelow(layer, ground_.get());
  removeLater(layer, flight.duration + kAirplaneGrace);
  return layer;
}

// The entry holds the layer weakly, so the tree decides its lifetime and a layer already gone is
// skipped. The callback looks its entry up by id, and erases it last because that destroys the
// timer being run.
void StarsScene::removeLater(const std::shared_ptr<Layer>& layer, double after) {
  const uint64_t id = ++serial_;
  Removal& r = removals_[id];
  r.layer = layer;
  r.timer = runLoop_.after(after, [this, id] {
    auto it = removals_.find(id);
    if (it == removals_.end()) return;
    if (auto l = it->second.layer.lock()) l->removeFromSuperlayer();
    removals_.erase(it);
  });
}

}  // namespace pg
