#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <string>
#include <string_view>

#include "platform/layers/animation.h"
#include "platform/layers/color.h"
#include "platform/layers/frame_rate_range.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer_values.h"

namespace pg {

class RunLoop;

class Bitmap;

// How bitmap contents fill a layer's bounds.
enum class ContentsGravity : uint8_t {
  resize,            // stretched to the bounds
  resizeAspect,      // whole picture, letterboxed
  resizeAspectFill,  // bounds covered, picture cut at the sides
};

// A node of the retained drawing tree. Geometry follows the usual layer rules:
// `position` is where the `anchorPoint` (unit coordinates of `bounds`) sits in
// the superlayer; `frame` is derived. Coordinates are points, y up.
//
// Every layer has its own clock (see layer_time.h). Setters that change nothing
// invalidate nothing; any real change bumps the tree's `changeCount()`, which is
// how a compositor knows it has to draw again.
class Layer {
 public:
  enum class Kind : uint8_t { plain, shape, gradient, text, surface };

  Layer() : Layer(Kind::plain) {}
  static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  Kind kind() const { return kind_; }

  // --- Tree. A layer added elsewhere leaves its old superlayer first. A layer
  // cannot become its own descendant (logged and ignored).
  Layer* superlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
  // A sibling that is not a sublayer puts the layer on top (above) or at the
  // bottom (below), with a log line.
  void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
  void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
  void removeFromSuperlayer();
  void removeAllSublayers();
  // Called after every change anywhere under this layer while it is a root: how a
  // window learns that a new frame is wanted without looking for one. Main thread.
  void setTreeObserver(std::function<void()> observer) { treeObserver_ = std::move(observer); }
  // The topmost ancestor (this layer when it has no superlayer).
  const Layer* root() const;

  // --- Geometry.
  Point position() const { return model_.position; }
  void setPosition(Point p);
  Rect bounds() const { return model_.bounds; }
  void setBounds(Rect r);
  Point anchorPoint() const { return model_.anchorPoint; }
  void setAnchorPoint(Point p);
  // The bounding box of the layer in its superlayer. Setting it keeps the bounds'
  // origin and the anchor point, and clears nothing else.
  Rect frame() const;
  void setFrame(Rect r);
  double rotation() const { return model_.rotation; }
  void setRotation(double radians);
  double scale() const { return model_.scale; }
  void setScale(double s);

  // --- Appearance.
  double opacity() const { return model_.opacity; }
  void setOpacity(double o);
  bool hidden() const { return hidden_; }
  void setHidden(bool h);
  Color backgroundColor() const { return model_.backgroundColor; }
  void setBackgroundColor(Color c);
  double cornerRadius() const { return model_.cornerRadius; }
  void setCornerRadius(double r);
  double borderWidth() const { return model_.borderWidth; }
  void setBorderWidth(double w);
  Color borderColor() const { return model_.borderColor; }
  void setBorderColor(Color c);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m);

  // Bitmap contents, drawn over the background colour. `contentsScale` is pixels
  // per point of the bitmap; a bitmap drawn again in place is announced with
  // `contentsChanged()`.
  const std::shared_ptr<const Bitmap>& contents() const { return contents_; }
  void setContents(std::shared_ptr<const Bitmap> bitmap);
  void contentsChanged();
  uint64_t contentsVersion() const { return contentsVersion_; }
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double s);
  ContentsGravity contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(ContentsGravity g);

  // The model values as one record.
  const LayerValues& model() const { return model_; }

  // --- Time. local = (parent's local − beginTime) × speed + timeOffset; the root's
  // parent time is its clock's `now()`. A tree has one clock, set on its root (the
  // display's content); a layer outside any tree with a clock stands at time 0.
  void setClock(const RunLoop* clock);
  const RunLoop* clock() const;
  double beginTime() const { return beginTime_; }
  void setBeginTime(double t);
  double speed() const { return speed_; }
  void setSpeed(double s);
  double timeOffset() const { return timeOffset_; }
  void setTimeOffset(double t);
  // `t` in the local time of `from` (nullptr: the tree's clock) converted into
  // this layer's local time.
  double convertTime(double t, const Layer* from) const;
  // This layer's local time for the clock's current time.
  double localTime() const;
  // Local time for a given media time, and back. Going back through a stopped
  // clock (speed 0) gives that layer's begin time.
  double localTimeFromMedia(double mediaTime) const;
  double mediaTimeFromLocal(double localTime) const;

  // --- Animations, keyed per layer; adding under a key in use replaces that
  // animation. The layer keeps its own copy. An animation whose beginTime is 0
  // begins at the moment it is added (counted in the tree the layer is in once
  // it has been inserted, as platform layers do at commit). Invalid animations
  // (unknown key path, values of the wrong kind) are logged and not added.
  void addAnimation(const Animation& animation, std::string_view key);
  // Shares one animation between layers; it must not change afterwards.
  void addAnimation(std::shared_ptr<const Animation> animation, std::string_view key);
  const Animation* animation(std::string_view key) const;
  void removeAnimation(std::string_view key);
  void removeAllAnimations();
  size_t animationCount() const { return animations_.size(); }
  std::vector<std::string> animationKeys() const;

  // Model values with every animation applied at a local time of this layer.
  void presentationAt(double localTime, LayerValues& out) const;
  LayerValues presentation(double localTime) const;
  LayerValues presentation() const { return presentation(localTime()); }

  // What the animations need from whoever draws, at a local time.
  struct AnimationDemand {
    bool running = false;                                        // some animation is active now
    double nextBegin = std::numeric_limits<double>::infinity();  // earliest later begin
    // (local time)
    FrameRateRange rate;  // the highest preferred range among running ones
  };
  AnimationDemand animationDemand(double localTime) const;
  // Drops the animations that have ended and are removed on completion. They
  // show nothing any more, so the picture does not change.
  void removeFinishedAnimations(double localTime);

  // --- Changes.
  // Bumped on the root for every change anywhere in its tree.
  uint64_t changeCount() const { return root()->treeChanges_; }
  // Unique for the life of the process; caches key on it.
  uint64_t id() const { return id_; }

 protected:
  explicit Layer(Kind kind);
  // Marks the tree as changed.
  void changed();
  template <class T>
  bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    changed();
    return true;
  }
  LayerValues model_;

 private:
  bool adopt(const std::shared_ptr<Layer>& layer);
  void insertAt(std::shared_ptr<Layer> layer, size_t index);
  void insertBeside(std::shared_ptr<Layer> layer, const Layer* sibling, bool above);
  // Begin times taken "now" while outside the final tree are recounted in it.
  void settleBeginTimes();

  struct Attached {
    std::string key;
    std::shared_ptr<const Animation> animation;
    double begin = 0;           // in this layer's local time
    double addedAt = 0;         // media time of adding, for begin-now animations
    bool beginNow = false;      // begin still follows the tree the layer joins
    bool addedAtKnown = false;  // false until a tree with a clock is joined
  };

  Kind kind_;
  Layer* superlayer_ = nullptr;
  const RunLoop* clock_ = nullptr;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  bool hidden_ = false;
  bool masksToBounds_ = false;
  ContentsGravity contentsGravity_ = ContentsGravity::resize;
  std::shared_ptr<const Bitmap> contents_;
  uint64_t contentsVersion_ = 0;
  double contentsScale_ = 1;
  double beginTime_ = 0;
  double speed_ = 1;
  double timeOffset_ = 0;
  uint64_t treeChanges_ = 0;
  std::function<void()> treeObserver_;
  uint64_t id_;
  std::vector<Attached> animations_;
  uint64_t unnamedKeys_ = 0;
};

}  // namespace pg
