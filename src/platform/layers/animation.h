#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layers/animated_property.h"
#include "platform/layers/frame_rate_range.h"
#include "platform/layers/layer_values.h"
#include "platform/layers/timing_function.h"

namespace pg {

// What an animation shows outside its active time.
enum class FillMode : uint8_t {
  removed,    // nothing: the model value shows
  forwards,   // the final value after the end
  backwards,  // the first value before the start
  both,
};

enum class CalculationMode : uint8_t {
  linear,    // interpolated between key frames
  discrete,  // each value held until the next key time
};

// Data describing how a layer value changes over time. Once attached to a layer an
// animation is immutable (the layer keeps its own copy) and is evaluated as a pure
// function of time; see layer_time.h for the pipeline.
class Animation {
 public:
  enum class Type : uint8_t { basic, keyframe, group };
  enum class Phase : uint8_t { before, active, after };

  virtual ~Animation() = default;
  Type type() const { return type_; }
  virtual std::shared_ptr<Animation> clone() const = 0;

  // In the parent timeline: the layer's local time, or the group's time for an
  // animation inside a group. Attached with 0, it starts when it is added.
  double beginTime = 0;
  // One iteration, seconds. 0: the enclosing group's duration inside a group,
  // otherwise 0.25 s.
  double duration = 0;
  double speed = 1;
  // Added to the animation's own time; wraps around the active duration.
  double timeOffset = 0;
  // Iterations; 0 counts as 1; may be fractional or infinite.
  double repeatCount = 0;
  FillMode fillMode = FillMode::removed;
  // When true, an animation attached to a layer is gone once it ends (its fill
  // mode then no longer matters). Ignored inside a group.
  bool removedOnCompletion = true;
  // Eases the whole iteration.
  TimingFunction timingFunction;
  FrameRateRange frameRateRange;

  double effectiveDuration(double inherited = 0) const;
  // Duration × iterations (infinite for endless repeats).
  double activeDuration(double inherited = 0) const;
  // Where `parentTime` falls, for an animation beginning at `begin`.
  Phase phaseAt(double parentTime, double begin, double inherited = 0) const;
  // Writes the animated values at `parentTime` into `out` when the animation
  // shows anything then (fill modes included); `model` supplies missing from/to
  // values. `attached` applies removedOnCompletion.
  void apply(double parentTime, double begin, const LayerValues& model, LayerValues& out,
             double inherited = 0, bool attached = false) const;
  // Checks key paths and value kinds; the first problem goes to `why`.
  virtual bool valid(std::string& why) const = 0;
  // The range asked for: the animation's own or, when unset, its children's.
  virtual FrameRateRange effectiveFrameRateRange() const { return frameRateRange; }

 protected:
  explicit Animation(Type type) : type_(type) {}
  // Begin, duration, speed, offset finite; repeat count not negative.
  bool timingValid(std::string& why) const;
  Animation(const Animation&) = default;
  Animation& operator=(const Animation&) = default;
  // `progress` is the eased fraction of the iteration, `time` the same as seconds
  // into the iteration and `length` the iteration's length.
  virtual void applyProgress(double progress, double time, double length, const LayerValues& model,
                             LayerValues& out) const = 0;

 private:
  Type type_;
};

// Changes one property from one value to another.
class BasicAnimation final : public Animation {
 public:
  explicit BasicAnimation(std::string_view keyPath);
  std::shared_ptr<Animation> clone() const override;

  const std::string& keyPath() const { return keyPath_; }
  std::optional<AnimatedProperty> property() const { return property_; }
  // Missing: the model value.
  std::optional<AnimatedValue> fromValue;
  std::optional<AnimatedValue> toValue;

  bool valid(std::string& why) const override;

 private:
  void applyProgress(double progress, double time, double length, const LayerValues& model,
                     LayerValues& out) const override;
  std::string keyPath_;
  std::optional<AnimatedProperty> property_;
};

// Steps one property through a list of values.
class KeyframeAnimation final : public Animation {
 public:
  explicit KeyframeAnimation(std::string_view keyPath);
  std::shared_ptr<Animation> clone() const override;

  const std::string& keyPath() const { return keyPath_; }
  std::optional<AnimatedProperty> property() const { return property_; }
  std::vector<AnimatedValue> values;
  // Fractions of the iteration, ascending, from 0 to 1; one per value (discrete
  // mode also takes one more, closing the last step). Empty: evenly spaced.
  std::vector<double> keyTimes;
  // One per segment between key frames; empty: linear.
  std::vector<TimingFunction> timingFunctions;
  CalculationMode calculationMode = CalculationMode::linear;

  bool valid(std::string& why) const override;
  // The value at an (eased) iteration fraction.
  AnimatedValue valueAt(double progress) const;

 private:
  void applyProgress(double progress, double time, double length, const LayerValues& model,
                     LayerValues& out) const override;
  // The key time of frame i (evenly spaced when none were given).
  double keyTime(size_t i) const;
  size_t frameCount() const;
  std::string keyPath_;
  std::optional<AnimatedProperty> property_;
  // The segment found last time: playback mostly moves forward by a little.
  mutable size_t segmentHint_ = 0;
};

// Runs several animations on one timeline: their begin times are relative to the
// group's, and they are cut off where the group ends.
class AnimationGroup final : public Animation {
 public:
  AnimationGroup() : Animation(Type::group) {}
  std::shared_ptr<Animation> clone() const override;

  std::vector<std::shared_ptr<const Animation>> animations;
  template <class A>
  void add(A animation) {
    animations.push_back(std::make_shared<const A>(std::move(animation)));
  }

  bool valid(std::string& why) const override;
  FrameRateRange effectiveFrameRateRange() const override;

 private:
  void applyProgress(double progress, double time, double length, const LayerValues& model,
                     LayerValues& out) const override;
};

}  // namespace pg
