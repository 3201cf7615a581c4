#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "platform/layers/animation.h"
#include "platform/layers/color.h"
#include "platform/random/random.h"

namespace pg::lightning {

// Stroke width at the top, pieces revealed one after the other, and how much
// thinner the lowest piece is, per branch depth.
struct DepthStyle {
  double width;
  int chunks;
  double taper;
};
inline constexpr std::array<DepthStyle, 4> kDepthStyles{{
    {2.6, 5, 0.35},
    {1.4, 3, 0.65},
    {0.9, 3, 0.65},
    {0.6, 3, 0.65},
}};
// Depths outside the table take its nearest row.
const DepthStyle& depthStyle(int depth);

// The three strokes drawn for every piece, bottom to top: two violet glows and a
// white-blue core; each is `widthFactor` × the piece's width. A glow follows the
// channel only to within `straying` × its own width: its faint wide band shows
// no jag finer than that, and every point it leaves out is one less for each of
// its pixels to be measured against.
struct StrokeStyle {
  Color color;
  double widthFactor;
  double straying = 0;
};
inline constexpr std::array<StrokeStyle, 3> kStrokeStyles{{
    {{0.58, 0.52, 1, 0.07}, 7, 0.3},
    {{0.58, 0.52, 1, 0.16}, 3.2, 0.15},
    {{0.93, 0.94, 1, 1}, 1, 0},
}};

// Points [first, end) of a branch of n points. Neighbouring chunks share their
// boundary point so the stroke has no gaps.
struct ChunkRange {
  int index = 0;  // which of the branch's pieces, from the top
  size_t first = 0;
  size_t end = 0;
};
// The chunks of a branch of n points cut into `chunks` pieces; pieces of fewer
// than two points are left out.
std::vector<ChunkRange> chunkRanges(size_t n, int chunks);

// The width of chunk i of a branch of the given depth: the channel thins downwards.
double chunkWidth(int depth, int i);

// When a chunk shows, in seconds after the strike: the leader descends evenly from
// topY over `drop` points in `leader` seconds and reveals each chunk from the
// moment it reaches the chunk's first point until it passes the last one.
struct ChunkTiming {
  double start = 0;
  double duration = 0;
};
ChunkTiming chunkTiming(double leader, double topY, double drop, double firstY, double lastY);

// strokeEnd values 0, 1/m, ..., 1 for a chunk drawn over `duration` seconds: a
// jump about every 0.03 s, at least two.
std::vector<double> strokeSteps(double duration);

// The discrete "strokeEnd" key frames revealing a chunk; t0 is the strike's
// begin in the layer's time.
KeyframeAnimation revealAnimation(const ChunkTiming& timing, double t0);

// One key frame of a container's opacity, seconds after the strike.
struct FlashKey {
  double time = 0;
  double opacity = 0;
  friend bool operator==(const FlashKey&, const FlashKey&) = default;
};

// Both containers' opacity over a strike: dim while the leader descends, then
// the return stroke, one or two re-strikes and the fade (main), or one short
// flash (side). Ends dark at `total`.
struct Flash {
  std::vector<FlashKey> main;
  std::vector<FlashKey> side;
  double total = 0;
};
Flash drawFlash(Random& random, double leader, double flashTime);

// A linear "opacity" animation over `total` seconds through the keys (stably
// sorted by time, key times = time / total clamped to 0..1), begun at t0.
KeyframeAnimation flashAnimation(std::vector<FlashKey> keys, double total, double t0);

}  // namespace pg::lightning
