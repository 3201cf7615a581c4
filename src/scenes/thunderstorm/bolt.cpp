/*
 * Draws the random shape and timing of a lightning strike, then builds its layers without further
 * randomness. drawBolt() grows the branches from one jagged main channel; buildBoltLayers() cuts
 * each branch into chunks and times each chunk by the heights of its end points, so side branches
 * appear as the leader passes them.
 */
#include "scenes/thunderstorm/bolt.h"

#include <algorithm>
#include <span>

#include "platform/layers/path.h"
#include "platform/layers/shape_layer.h"

namespace pg::lightning {

// A ground strike on a screen 800 high drops 810 + 10 = 820 points. The floor of 1 keeps the
// descent's height positive.
double Bolt::drop() const {
  return std::max(1.0, topY - endY);
}

Bolt drawBolt(Random& random, Size size, const ForkCounts& counts) {
  Bolt b;
  const double w = size.width;
  const double h = size.height;
  b.topY = h + 10;
  const double startX = random.uniform(0.1 * w, 0.9 * w);
  const double r = random.unit();
  const double drift = random.uniform(-0.25, 0.25);
  b.endY = r < 0.6 ? -10 : h * random.uniform(0.25, 0.6);
  const double endX = startX + drift * w;
  grow(random, fractal(random, {startX, b.topY}, {endX, b.endY}, 0.16), 0, b.branches, counts);
  b.leader = random.uniform(0.25, 0.55);
  b.flashTime = random.uniform(0.7, 1.3);
  // Comes last because the flash is built from the leader and flash times.
  b.flash = drawFlash(random, b.leader, b.flashTime);
  return b;
}

BoltLayers buildBoltLayers(const Bolt& bolt, Rect frame, double t0) {
  BoltLayers out{Layer::make(), Layer::make()};
  for (const auto& c : {out.main, out.side}) {
    c->setFrame(frame);
    c->setOpacity(0);
  }
  const double drop = bolt.drop();
  for (const Branch& branch : bolt.branches) {
    Layer& container = branch.depth == 0 ? *out.main : *out.side;
    const auto& pts = branch.points;
    for (const ChunkRange& r : chunkRanges(pts.size(), depthStyle(branch.depth).chunks)) {
      const std::span<const Point> chunk(pts.data() + r.first, r.end - r.first);
      const ChunkTiming timing =
          chunkTiming(bolt.leader, bolt.topY, drop, pts[r.first].y, pts[r.end - 1].y);
      // One animation shared by the chunk's three strokes, so glows and core grow in step.
      auto reveal = std::make_shared<const KeyframeAnimation>(revealAnimation(timing, t0));
      const double width = chunkWidth(branch.depth, r.index);
      for (const StrokeStyle& style : kStrokeStyles) {
        auto shape = ShapeLayer::make();
        const double lineWidth = style.widthFactor * width;
        // For a piece 2 wide, the wide glow is 14 wide and may stray 4.2 points; the core keeps
        // each point. Simplifying keeps a chunk's end points, so neighbouring glows still meet.
        shape->setPath(style.straying > 0
                           ? Path::polyline(simplified(chunk, style.straying * lineWidth))
                           : Path::polyline(chunk));
        shape->setFillColor({0, 0, 0, 0});
        shape->setStrokeColor(style.color);
        shape->setLineWidth(lineWidth);
        shape->setLineCap(LineCap::round);
        shape->addAnimation(reveal, "grow");
        container.addSublayer(std::move(shape));
      }
    }
  }
  return out;
}

}  // namespace pg::lightning
