/*
 * Evaluates animations as functions of time. apply() turns the parent's time into an eased
 * fraction of one iteration and passes it to the subclass's applyProgress, which writes into the
 * output values. Basic animations blend two values, keyframe animations find the segment around
 * the fraction, and groups call apply() on their children with the group's own time as parent
 * time. Missing from and to values are read from the model, never from the output, so animations
 * do not build on each other's results. valid() should pass first, because evaluation does not
 * repeat its checks on key times or group children.
 */
#include "platform/layers/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"

namespace pg {

namespace {

constexpr double kDefaultDuration = 0.25;

bool fillsBackwards(FillMode m) {
  return m == FillMode::backwards || m == FillMode::both;
}
bool fillsForwards(FillMode m) {
  return m == FillMode::forwards || m == FillMode::both;
}

// std::fmod keeps the sign of its first argument, so a negative result is shifted up by one
// period: -0.5 with period 2 gives 1.5. b must be positive.
double positiveMod(double a, double b) {
  double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// The case numbers are the variant's indices, with Color as the default. One NaN or infinity in
// any component rejects the value.
bool finiteValue(const AnimatedValue& v) {
  auto f = [](double x) { return std::isfinite(x); };
  switch (v.index()) {
    case 0:
      return f(std::get<double>(v));
    case 1:
      return f(std::get<Point>(v).x) && f(std::get<Point>(v).y);
    case 2:
      return f(std::get<Size>(v).width) && f(std::get<Size>(v).height);
    case 3: {
      const Rect& r = std::get<Rect>(v);
      return f(r.x) && f(r.y) && f(r.width) && f(r.height);
    }
    default: {
      const Color& c = std::get<Color>(v);
      return f(c.r) && f(c.g) && f(c.b) && f(c.a);
    }
  }
}

// Dereferences p, so callers make sure the key path was recognised first.
bool checkKind(const std::optional<AnimatedProperty>& p, const AnimatedValue& v, std::string& why,
               std::string_view keyPath) {
  if (v.index() != valueKindOf(*p)) {
    why = "a value of the wrong kind for \"" + std::string(keyPath) + "\"";
    return false;
  }
  if (!finiteValue(v)) {
    why = "a value that is not a finite number for \"" + std::string(keyPath) + "\"";
    return false;
  }
  return true;
}

}  // namespace

// An infinite repeatCount is allowed for endless animations, while NaN is not. Speed 0 also
// passes: the elapsed time then stays 0 and the animation holds the frame picked by timeOffset.
bool Animation::timingValid(std::string& why) const {
  bool ok = std::isfinite(beginTime) && std::isfinite(duration) && std::isfinite(speed) &&
            std::isfinite(timeOffset) && !std::isnan(repeatCount) && repeatCount >= 0 &&
            duration >= 0;
  if (!ok) why = "timing that is not finite or negative";
  return ok;
}

// The result is greater than zero whatever the fields hold, which apply() relies on when it
// divides by it.
double Animation::effectiveDuration(double inherited) const {
  if (duration > 0 && std::isfinite(duration)) return duration;
  return inherited > 0 ? inherited : kDefaultDuration;
}

// With a duration of 2 and a repeatCount of 2.5 this is 5 seconds of the animation's own time,
// before speed is taken into account.
double Animation::activeDuration(double inherited) const {
  double reps = repeatCount > 0 ? repeatCount : 1;
  return effectiveDuration(inherited) * reps;
}

// The active phase includes its start and excludes its end, the same boundaries apply() uses. Fill
// modes play no part, so an animation in the before or after phase may still show a value.
Animation::Phase Animation::phaseAt(double parentTime, double begin, double inherited) const {
  double raw = (parentTime - begin) * speed;
  if (raw < 0) return Phase::before;
  if (raw >= activeDuration(inherited)) return Phase::after;
  return Phase::active;
}

// Example with a duration of 2 and 2.5 repeats: 3 seconds in, the time within the iteration is 1
// and progress is 0.5. When nothing is to be shown, out is left untouched, so whatever was there
// before remains visible.
void Animation::apply(double parentTime, double begin, const LayerValues& model, LayerValues& out,
                      double inherited, bool attached) const {
  double d = effectiveDuration(inherited);
  double active = activeDuration(inherited);
  double raw = (parentTime - begin) * speed;
  double progress;
  if (raw >= active) {
    if ((attached && removedOnCompletion) || !fillsForwards(fillMode)) return;
    // The final value is where the last iteration stopped: 2.5 repeats end at 0.5. Whole counts
    // must end at 1, whereas a plain modulo would jump back to 0. The finite test is needed
    // because infinity minus infinity is NaN.
    double reps = repeatCount > 0 ? repeatCount : 1;
    double frac = reps - std::floor(reps);
    progress = std::isfinite(reps) && frac > 0 ? frac : 1;
  } else {
    double t;
    if (raw < 0) {
      if (!fillsBackwards(fillMode)) return;
      t = 0;
    } else {
      t = raw;
    }
    // Also applies while filling backwards, so the value held before the start is the one at the
    // offset. With a duration of 2, one iteration and an offset of 1, time 1.5 becomes 2.5 and
    // wraps to 0.5. An endless animation skips this wrap, since adding an infinite period to a
    // negative time would give infinity.
    if (timeOffset != 0) {
      t += timeOffset;
      if (std::isfinite(active)) t = positiveMod(t, active);
    }
    progress = positiveMod(t, d) / d;
  }
  double eased = timingFunction(progress);
  // The time passed on is derived from the eased progress, so a group's easing also bends the
  // timeline its children run on.
  applyProgress(eased, eased * d, d, model, out);
}

// --- Basic

BasicAnimation::BasicAnimation(std::string_view keyPath)
    : Animation(Type::basic), keyPath_(keyPath), property_(animatedPropertyForKeyPath(keyPath)) {}

std::shared_ptr<Animation> BasicAnimation::clone() const {
  return std::make_shared<BasicAnimation>(*this);
}

// Missing ends are fine. The property test has to come before checkKind, which dereferences it.
bool BasicAnimation::valid(std::string& why) const {
  if (!timingValid(why)) return false;
  if (!property_) {
    why = "unknown key path \"" + keyPath_ + "\"";
    return false;
  }
  if (fromValue && !checkKind(property_, *fromValue, why, keyPath_)) return false;
  if (toValue && !checkKind(property_, *toValue, why, keyPath_)) return false;
  return true;
}

void BasicAnimation::applyProgress(double progress, double, double, const LayerValues& model,
                                   LayerValues& out) const {
  if (!property_) return;
  // With one end missing, the animation runs to or from the layer's current model value; with both
  // missing, it writes the model value itself.
  AnimatedValue from = fromValue ? *fromValue : readProperty(model, *property_);
  AnimatedValue to = toValue ? *toValue : readProperty(model, *property_);
  writeProperty(out, *property_, interpolate(from, to, progress));
}

// --- Keyframe

KeyframeAnimation::KeyframeAnimation(std::string_view keyPath)
    : Animation(Type::keyframe),
      keyPath_(keyPath),
      property_(animatedPropertyForKeyPath(keyPath)) {}

// The hint merely speeds up the segment search and does not affect results, so the copy starts
// afresh.
std::shared_ptr<Animation> KeyframeAnimation::clone() const {
  auto copy = std::make_shared<KeyframeAnimation>(*this);
  copy->segmentHint_ = 0;
  return copy;
}

// An empty value list passes and later draws nothing. Equal neighbouring key times are accepted
// and make the value jump at that moment.
bool KeyframeAnimation::valid(std::string& why) const {
  if (!timingValid(why)) return false;
  if (!property_) {
    why = "unknown key path \"" + keyPath_ + "\"";
    return false;
  }
  for (const AnimatedValue& v : values)
    if (!checkKind(property_, v, why, keyPath_)) return false;
  size_t n = values.size();
  if (!keyTimes.empty()) {
    bool sizeOk = keyTimes.size() == n ||
                  (calculationMode == CalculationMode::discrete && keyTimes.size() == n + 1);
    if (!sizeOk) {
      why = "key times do not match the values of \"" + keyPath_ + "\"";
      return false;
    }
    for (size_t i = 0; i < keyTimes.size(); i++) {
      if (!std::isfinite(keyTimes[i]) || (i > 0 && keyTimes[i] < keyTimes[i - 1])) {
        why = "key times of \"" + keyPath_ + "\" are not ascending";
        return false;
      }
    }
  }
  return true;
}

// Three discrete values without key times give four frames at 0, 1/3, 2/3 and 1, so the last value
// is held as long as the others. Three linear values give frames at 0, 0.5 and 1.
size_t KeyframeAnimation::frameCount() const {
  // Discrete steps with evenly spaced times end at 1 after the last value.
  size_t n = values.size();
  if (!keyTimes.empty()) return keyTimes.size();
  return calculationMode == CalculationMode::discrete ? n + 1 : n;
}

// Needs at least one frame, as the subtraction would wrap around at zero.
double KeyframeAnimation::keyTime(size_t i) const {
  if (!keyTimes.empty()) return keyTimes[i];
  size_t segments = frameCount() - 1;
  return segments > 0 ? static_cast<double>(i) / static_cast<double>(segments) : 0;
}

// values must not be empty. Progress before the first or after the last key time gives the end
// value, so overshoot from the whole-iteration easing is cut off here. Example: three linear
// values at 0.6 lie in segment 1, from 0.5 to 1, with f = 0.2. Although const, it writes
// segmentHint_, so one object must not be evaluated on two threads at once.
AnimatedValue KeyframeAnimation::valueAt(double p) const {
  size_t n = values.size();
  size_t frames = frameCount();
  if (n == 1 || frames < 2 || p <= keyTime(0)) return values.front();
  if (p >= keyTime(frames - 1)) return values.back();
  // Segment i: keyTime(i) <= p < keyTime(i + 1).
  size_t i = std::min(segmentHint_, frames - 2);
  auto inSegment = [&](size_t s) { return keyTime(s) <= p && p < keyTime(s + 1); };
  if (!inSegment(i)) {
    // Tries the following segment before searching, which covers normal forward playback.
    if (i + 1 < frames - 1 && inSegment(i + 1)) {
      i++;
    } else if (keyTimes.empty()) {
      double segments = static_cast<double>(frames - 1);
      // Evenly spaced frames need no search: 0.6 with two segments gives floor(1.2) = 1.
      i = std::min(frames - 2, static_cast<size_t>(std::floor(p * segments)));
    } else {
      // Finds the first key time after p and steps back one. With times 0, 0.5, 0.5, 1 and p = 0.5
      // this gives segment 2, skipping the empty one. The checks above keep p strictly inside the
      // list, so the index is valid.
      auto it = std::upper_bound(keyTimes.begin(), keyTimes.end(), p);
      i = static_cast<size_t>(it - keyTimes.begin()) - 1;
    }
  }
  segmentHint_ = i;
  if (calculationMode == CalculationMode::discrete) return values[std::min(i, n - 1)];
  double t0 = keyTime(i), t1 = keyTime(i + 1);
  double f = t1 > t0 ? (p - t0) / (t1 - t0) : 1;
  // Eases within the segment, on top of the easing already applied to the iteration. Segments
  // without a function of their own stay linear.
  if (i < timingFunctions.size()) f = timingFunctions[i](f);
  return interpolate(values[i], values[i + 1], f);
}

void KeyframeAnimation::applyProgress(double progress, double, double, const LayerValues&,
                                      LayerValues& out) const {
  if (!property_ || values.empty()) return;
  writeProperty(out, *property_, valueAt(progress));
}

// --- Group

std::shared_ptr<Animation> AnimationGroup::clone() const {
  // The copy gets its own timing but points to the same child animations, which are held as const.
  return std::make_shared<AnimationGroup>(*this);
}

bool AnimationGroup::valid(std::string& why) const {
  if (!timingValid(why)) return false;
  for (const auto& a : animations) {
    // Tested before the call below, because evaluation dereferences the children without checking.
    // Nested groups are validated through the same recursion.
    if (!a) {
      why = "an empty animation in a group";
      return false;
    }
    if (!a->valid(why)) return false;
  }
  return true;
}

// A range set on the group wins outright. Otherwise the child with the highest preferred rate
// decides, the earlier one on a tie, and its whole range is taken rather than merged with others.
FrameRateRange AnimationGroup::effectiveFrameRateRange() const {
  if (!frameRateRange.isDefault()) return frameRateRange;
  FrameRateRange best;
  for (const auto& a : animations) {
    FrameRateRange r = a->effectiveFrameRateRange();
    if (r.preferred > best.preferred) best = r;
  }
  return best;
}

void AnimationGroup::applyProgress(double, double time, double length, const LayerValues& model,
                                   LayerValues& out) const {
  // Children without a duration inherit the group's. In a 2-second group at time 1, such a child
  // beginning at 0.5 is at progress 0.25. Passing false makes removedOnCompletion irrelevant, so a
  // finished child shows according to its fill mode. Children run in list order, and a later one
  // overwrites an earlier one on the same property.
  for (const auto& a : animations) a->apply(time, a->beginTime, model, out, length, false);
}

}  // namespace pg
