/*
 * Builds the layer tree, holds each layer's model values, and works out local times and animated
 * values from them. Parents own their sublayers, while the way up is a raw pointer that detaching
 * code has to clear. Numeric setters check their input and hand it to assign(), which reports a
 * real change to the root's counter and observer. Time runs down the same chain, from the clock
 * through each ancestor. Animations leave the model untouched; presentationAt() lays them over a
 * copy.
 */
#include "platform/layers/layer.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/time/run_loop.h"

namespace pg {

namespace {

bool finite(double v) {
  return std::isfinite(v);
}
bool finite(Point p) {
  return finite(p.x) && finite(p.y);
}
bool finite(Rect r) {
  return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height);
}

}  // namespace

namespace {
uint64_t nextLayerId = 1;
// Animations that leave the rate to the display count as this many per second.
constexpr double kDisplayRate = 60;
}  // namespace

Layer::Layer(Kind kind) : kind_(kind), id_(nextLayerId++) {}

Layer::~Layer() {
  // Sublayers shared elsewhere can outlive this layer, so their way up is cleared before it
  // dangles.
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

const Layer* Layer::root() const {
  const Layer* l = this;
  while (l->superlayer_) l = l->superlayer_;
  return l;
}

// Only the root's observer runs, and the count is raised first, so an observer that reads
// changeCount() sees the new value.
void Layer::changed() {
  Layer* r = const_cast<Layer*>(root());
  r->treeChanges_++;
  if (r->treeObserver_) r->treeObserver_();
}

bool Layer::adopt(const std::shared_ptr<Layer>& layer) {
  if (!layer) {
    log("layers: ignoring a null sublayer");
    return false;
  }
  for (const Layer* a = this; a; a = a->superlayer_) {
    if (a == layer.get()) {
      log("layers: a layer cannot become its own sublayer");
      return false;
    }
  }
  return true;
}

// Callers have to run adopt() first: a null layer would crash here, and an ancestor would close a
// loop that root() never leaves.
void Layer::insertAt(std::shared_ptr<Layer> layer, size_t index) {
  if (layer->superlayer_) {
    Layer* old = layer->superlayer_;
    auto it = std::find(old->sublayers_.begin(), old->sublayers_.end(), layer);
    if (it != old->sublayers_.end()) old->sublayers_.erase(it);
    layer->superlayer_ = nullptr;
    old->changed();
  }
  // Clamped only after the layer has left its old place, which may have been in this same list.
  // Moving the first of three to index 3 finds two left and lands at index 2, the end.
  index = std::min(index, sublayers_.size());
  layer->superlayer_ = this;
  Layer* added = layer.get();
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
  added->settleBeginTimes();
  changed();
}

// Covers the whole subtree, since a new ancestor or clock changes which local time a moment maps
// to. Animations with a begin time of their own are skipped. In a root layer with beginTime 90,
// speed 2 and no offset, one added at media time 100 gets begin (100 - 90) * 2 = 20.
void Layer::settleBeginTimes() {
  const RunLoop* c = clock();
  for (Attached& a : animations_) {
    if (!a.beginNow) continue;
    // Added outside a clocked tree: "now" is the moment it joins one.
    if (!a.addedAtKnown && c != nullptr) {
      a.addedAt = c->now();
      a.addedAtKnown = true;
    }
    a.begin = localTimeFromMedia(a.addedAt);
  }
  for (auto& s : sublayers_) s->settleBeginTimes();
}

void Layer::setClock(const RunLoop* clock) {
  clock_ = clock;
  settleBeginTimes();
}

const RunLoop* Layer::clock() const {
  for (const Layer* l = this; l != nullptr; l = l->superlayer_)
    if (l->clock_ != nullptr) return l->clock_;
  return nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
  if (!adopt(layer)) return;
  insertAt(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
  if (!adopt(layer)) return;
  insertAt(std::move(layer), index);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling) {
  insertBeside(std::move(layer), sibling, /*above=*/true);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling) {
  insertBeside(std::move(layer), sibling, /*above=*/false);
}

void Layer::insertBeside(std::shared_ptr<Layer> layer, const Layer* sibling, bool above) {
  if (!adopt(layer)) return;
  // Positions count among the other sublayers, so a layer moving within this one
  // leaves its place first.
  if (layer->superlayer_ == this && layer.get() != sibling) {
    // No changed() here, because insertAt() reports the move once the layer is back in. The
    // parameter keeps the layer alive meanwhile.
    std::erase(sublayers_, layer);
    layer->superlayer_ = nullptr;
  }
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(),
                         [&](const auto& s) { return s.get() == sibling; });
  if (it == sublayers_.end()) {
    log(above ? "layers: sibling is not a sublayer; inserting on top"
              : "layers: sibling is not a sublayer; inserting at the bottom");
    insertAt(std::move(layer), above ? sublayers_.size() : 0);
    return;
  }
  insertAt(std::move(layer), static_cast<size_t>(it - sublayers_.begin()) + (above ? 1 : 0));
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  auto it = std::find_if(parent->sublayers_.begin(), parent->sublayers_.end(),
                         [&](const auto& s) { return s.get() == this; });
  superlayer_ = nullptr;
  if (it == parent->sublayers_.end()) return;
  // Erasing may drop the last reference to this layer: keep it until we are done.
  std::shared_ptr<Layer> keep = std::move(*it);
  parent->sublayers_.erase(it);
  parent->changed();
}

void Layer::removeAllSublayers() {
  if (sublayers_.empty()) return;
  std::vector<std::shared_ptr<Layer>> gone;
  gone.swap(sublayers_);
  for (auto& s : gone) s->superlayer_ = nullptr;
  changed();
}

void Layer::setPosition(Point p) {
  if (!finite(p)) return log("layers: ignoring a non-finite position");
  assign(model_.position, p);
}

void Layer::setBounds(Rect r) {
  if (!finite(r)) return log("layers: ignoring non-finite bounds");
  r.width = std::max(0.0, r.width);
  r.height = std::max(0.0, r.height);
  assign(model_.bounds, r);
}

void Layer::setAnchorPoint(Point p) {
  if (!finite(p)) return log("layers: ignoring a non-finite anchor point");
  assign(model_.anchorPoint, p);
}

// Takes the bounding box of the four scaled corners, turned about the anchor point, which sits at
// position. Bounds of 4 by 2 centred on (10, 10) and turned by a quarter give about x 9, y 8,
// width 2, height 4. The origin of the bounds plays no part.
Rect Layer::frame() const {
  const LayerValues& v = model_;
  double w = v.bounds.width * v.scale, h = v.bounds.height * v.scale;
  double c = std::cos(v.rotation), s = std::sin(v.rotation);
  double ax = -v.anchorPoint.x * w, ay = -v.anchorPoint.y * h;
  double xs[4], ys[4];
  const double cx[4] = {ax, ax + w, ax, ax + w}, cy[4] = {ay, ay, ay + h, ay + h};
  for (int i = 0; i < 4; i++) {
    xs[i] = v.position.x + c * cx[i] - s * cy[i];
    ys[i] = v.position.y + s * cx[i] + c * cy[i];
  }
  double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return {x0, y0, x1 - x0, y1 - y0};
}

void Layer::setFrame(Rect r) {
  if (!finite(r)) return log("layers: ignoring a non-finite frame");
  r.width = std::max(0.0, r.width);
  r.height = std::max(0.0, r.height);
  // Like the platform layers: with a transform other than identity the frame is
  // only a bounding box, so setting it applies the size unscaled.
  double sc = model_.scale != 0 ? model_.scale : 1;
  // At scale 2 a frame 100 wide stores bounds 50 wide, which frame() doubles again. The position
  // uses the size asked for, so an anchor x of 0.5 puts it 50 to the right of r.x.
  setBounds({model_.bounds.x, model_.bounds.y, r.width / sc, r.height / sc});
  setPosition({r.x + model_.anchorPoint.x * r.width, r.y + model_.anchorPoint.y * r.height});
}

void Layer::setRotation(double radians) {
  if (!finite(radians)) return log("layers: ignoring a non-finite rotation");
  assign(model_.rotation, radians);
}

void Layer::setScale(double s) {
  if (!finite(s)) return log("layers: ignoring a non-finite scale");
  assign(model_.scale, s);
}

// Infinities pass the check because the clamp turns them into 0 or 1; NaN would come through the
// clamp unchanged.
void Layer::setOpacity(double o) {
  if (std::isnan(o)) return log("layers: ignoring a NaN opacity");
  assign(model_.opacity, std::clamp(o, 0.0, 1.0));
}

void Layer::setHidden(bool h) {
  assign(hidden_, h);
}
void Layer::setBackgroundColor(Color c) {
  assign(model_.backgroundColor, c);
}

void Layer::setCornerRadius(double r) {
  if (!finite(r)) return log("layers: ignoring a non-finite corner radius");
  assign(model_.cornerRadius, std::max(0.0, r));
}

void Layer::setBorderWidth(double w) {
  if (!finite(w)) return log("layers: ignoring a non-finite border width");
  assign(model_.borderWidth, std::max(0.0, w));
}

void Layer::setBorderColor(Color c) {
  assign(model_.borderColor, c);
}
void Layer::setMasksToBounds(bool m) {
  assign(masksToBounds_, m);
}

// Compares pointers, not pixels: setting the same bitmap again does nothing even after it was
// redrawn, which is what contentsChanged() is for.
void Layer::setContents(std::shared_ptr<const Bitmap> bitmap) {
  if (contents_ == bitmap) return;
  contents_ = std::move(bitmap);
  contentsVersion_++;
  changed();
}

void Layer::contentsChanged() {
  contentsVersion_++;
  changed();
}

void Layer::setContentsScale(double s) {
  if (!finite(s) || s <= 0) return log("layers: ignoring a contents scale that is not positive");
  assign(contentsScale_, s);
}

void Layer::setContentsGravity(ContentsGravity g) {
  assign(contentsGravity_, g);
}

void Layer::setBeginTime(double t) {
  if (!finite(t)) return log("layers: ignoring a non-finite begin time");
  assign(beginTime_, t);
}

void Layer::setSpeed(double s) {
  if (!finite(s)) return log("layers: ignoring a non-finite speed");
  assign(speed_, s);
}

void Layer::setTimeOffset(double t) {
  if (!finite(t)) return log("layers: ignoring a non-finite time offset");
  assign(timeOffset_, t);
}

// Recurses up to the root, then applies each layer's step on the way back down. With beginTime 10,
// speed 2 and offset 1, parent time 13 becomes (13 - 10) * 2 + 1 = 7.
double Layer::localTimeFromMedia(double mediaTime) const {
  double parent = superlayer_ ? superlayer_->localTimeFromMedia(mediaTime) : mediaTime;
  return (parent - beginTime_) * speed_ + timeOffset_;
}

// Undoes this layer's step first and then goes up, the reverse order of localTimeFromMedia(). With
// the same numbers, 7 returns to (7 - 1) / 2 + 10 = 13.
double Layer::mediaTimeFromLocal(double local) const {
  double parent = speed_ != 0 ? (local - timeOffset_) / speed_ + beginTime_ : beginTime_;
  return superlayer_ ? superlayer_->mediaTimeFromLocal(parent) : parent;
}

double Layer::convertTime(double t, const Layer* from) const {
  double media = from ? from->mediaTimeFromLocal(t) : t;
  return localTimeFromMedia(media);
}

double Layer::localTime() const {
  const RunLoop* c = clock();
  return localTimeFromMedia(c != nullptr ? c->now() : 0);
}

void Layer::addAnimation(const Animation& animation, std::string_view key) {
  addAnimation(std::shared_ptr<const Animation>(animation.clone()), key);
}

void Layer::addAnimation(std::shared_ptr<const Animation> animation, std::string_view key) {
  if (!animation) return log("layers: ignoring an empty animation");
  std::string why;
  if (!animation->valid(why)) return log("layers: animation not added: " + why);
  Attached a;
  // Numbered keys let several animations added without a key live side by side instead of
  // replacing one another.
  a.key = key.empty() ? "#" + std::to_string(++unnamedKeys_) : std::string(key);
  if (animation->beginTime == 0) {
    a.beginNow = true;
    if (const RunLoop* c = clock()) {
      a.addedAt = c->now();
      a.addedAtKnown = true;
    }
    // Without a clock addedAt is still 0 here; settleBeginTimes() recounts begin once the layer
    // joins a clocked tree.
    a.begin = localTimeFromMedia(a.addedAt);
  } else {
    a.begin = animation->beginTime;
  }
  a.animation = std::move(animation);
  // A replacement goes to the back of the list, so it is applied after the others.
  std::erase_if(animations_, [&](const Attached& x) { return x.key == a.key; });
  animations_.push_back(std::move(a));
  changed();
}

const Animation* Layer::animation(std::string_view key) const {
  for (const Attached& a : animations_)
    if (a.key == key) return a.animation.get();
  return nullptr;
}

void Layer::removeAnimation(std::string_view key) {
  if (std::erase_if(animations_, [&](const Attached& x) { return x.key == key; }) > 0) changed();
}

void Layer::removeAllAnimations() {
  if (animations_.empty()) return;
  animations_.clear();
  changed();
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const Attached& a : animations_) keys.push_back(a.key);
  return keys;
}

// Animations are applied in list order, each getting both the untouched model and the result so
// far. Opacity is clamped again because they could carry it outside the 0 to 1 that setOpacity()
// keeps.
void Layer::presentationAt(double t, LayerValues& out) const {
  out = model_;
  for (const Attached& a : animations_) a.animation->apply(t, a.begin, model_, out, 0, true);
  out.opacity = std::clamp(out.opacity, 0.0, 1.0);
}

LayerValues Layer::presentation(double t) const {
  LayerValues v;
  presentationAt(t, v);
  return v;
}

Layer::AnimationDemand Layer::animationDemand(double t) const {
  AnimationDemand d;
  for (const Attached& a : animations_) {
    switch (a.animation->phaseAt(t, a.begin)) {
      case Animation::Phase::before:
        d.nextBegin = std::min(d.nextBegin, a.begin);
        break;
      case Animation::Phase::active: {
        d.running = true;
        FrameRateRange r = a.animation->effectiveFrameRateRange();
        if (r.isDefault()) r = {kDisplayRate, kDisplayRate, kDisplayRate};
        // Each bound takes the highest among the running animations. fps30 (10, 30, 30) beside one
        // with the unset range gives 60, 60, 60.
        d.rate.minimum = std::max(d.rate.minimum, r.minimum);
        d.rate.maximum = std::max(d.rate.maximum, r.maximum);
        d.rate.preferred = std::max(d.rate.preferred, r.preferred);
        break;
      }
      case Animation::Phase::after:
        break;
    }
  }
  return d;
}

// Unlike removeAnimation() this does not call changed(), so clearing up after a frame does not
// itself ask for another.
void Layer::removeFinishedAnimations(double t) {
  std::erase_if(animations_, [&](const Attached& a) {
    return a.animation->removedOnCompletion &&
           a.animation->phaseAt(t, a.begin) == Animation::Phase::after;
  });
}

}  // namespace pg
