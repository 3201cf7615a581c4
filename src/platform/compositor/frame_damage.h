#pragma once
#include <cstdint>
#include <vector>

#include "platform/compositor/draw_list.h"

namespace pg {

// What changed on screen between the frame a retained picture holds and the next
// one: each op of a draw list gets a signature of everything that decides its
// pixels (its own fields, its vertices and stroke segments, the version of its
// picture or surface, the clip it draws under) and the pixel box it can touch.
// Ops are matched by position, so layers added or removed at the top of a tree
// (a bolt, a burst, a panel) damage only themselves; a layer moved in the order
// damages what follows it. The damage is the union of the boxes of every op that
// differs, old and new. A surface that draws every frame damages its whole box,
// so a shader scene is redrawn whole as before.
class FrameDamage {
 public:
  // The damaged part of `list` against the previous call's list, in GL pixels;
  // null when the whole frame must be drawn (the first frame, a new size, or a
  // change that covers most of it). `forgetPrevious()` makes the next call whole.
  const DrawList::Clip* update(const DrawList& list);
  void forgetPrevious() { previous_.clear(); }

  // The box of each op of the list last given to update (empty for ops that
  // draw nothing): ops outside the damage need not be drawn.
  const std::vector<DrawList::Clip>& boxes() const { return boxes_; }

  // Above this share of the frame, drawing it whole is as cheap.
  static constexpr double kWholeShare = 0.7;

 private:
  struct Signature {
    uint64_t hash = 0;
    DrawList::Clip box{0, 0, 0, 0};
  };
  void sign(const DrawList& list);

  std::vector<Signature> previous_;
  std::vector<Signature> current_;
  std::vector<DrawList::Clip> boxes_;
  int widthPx_ = 0;
  int heightPx_ = 0;
  DrawList::Clip damage_{0, 0, 0, 0};
};

}  // namespace pg
