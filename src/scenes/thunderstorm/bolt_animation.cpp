/*
 * Holds the arithmetic that turns a branch's points and a strike's random times into key-frame
 * animations. chunkRanges() and chunkTiming() decide which points form a piece and when the leader
 * passes them, and revealAnimation() plays that as a stepped stroke. drawFlash() lists opacity
 * keys in seconds after the strike, which flashAnimation() rescales to fractions of the total.
 */
#include "scenes/thunderstorm/bolt_animation.h"

#include <algorithm>
#include <cmath>

#include "platform/layers/frame_rate_range.h"

namespace pg::lightning {

const DepthStyle& depthStyle(int depth) {
  return kDepthStyles[static_cast<size_t>(std::clamp(depth, 0, int(kDepthStyles.size()) - 1))];
}

std::vector<ChunkRange> chunkRanges(size_t n, int chunks) {
  std::vector<ChunkRange> out;
  if (chunks <= 0) return out;
  const auto c = static_cast<size_t>(chunks);
  for (size_t i = 0; i < c; i++) {
    // The extra 1 in `end` is the point shared with the next chunk: 10 points in 3 chunks give
    // [0,4), [3,7) and [6,10).
    ChunkRange r{static_cast<int>(i), n * i / c, std::min(n, n * (i + 1) / c + 1)};
    // Short branches lose pieces but the rest keep their index: 2 points in 5 chunks leave only
    // [0,2), with index 2.
    if (r.end >= r.first + 2) out.push_back(r);
  }
  return out;
}

double chunkWidth(int depth, int i) {
  const DepthStyle& s = depthStyle(depth);
  // The full taper is not reached: the last main piece, i = 4 of 5, is 2.6 × (1 − 0.8 × 0.35) =
  // 1.872 wide.
  return s.width * (1 - (double(i) / s.chunks) * s.taper);
}

ChunkTiming chunkTiming(double leader, double topY, double drop, double firstY, double lastY) {
  // With leader 0.4, topY 810 and drop 820, the height 400 is reached after 0.2 s.
  auto reach = [&](double y) { return leader * std::clamp((topY - y) / drop, 0.0, 1.0); };
  const double start = reach(firstY);
  const double end = reach(lastY);
  // A level or rising chunk would end no later than it starts, so it gets 0.02 s.
  return {start, std::max(end, start + 0.02) - start};
}

std::vector<double> strokeSteps(double duration) {
  // 0.1 s gives 3 jumps; 0.02 s would give none and is raised to 2.
  const int m = std::max(2, static_cast<int>(std::floor(duration / 0.03)));
  std::vector<double> v(static_cast<size_t>(m) + 1);
  for (int j = 0; j <= m; j++) v[static_cast<size_t>(j)] = double(j) / m;
  return v;
}

KeyframeAnimation revealAnimation(const ChunkTiming& timing, double t0) {
  KeyframeAnimation a("strokeEnd");
  for (double v : strokeSteps(timing.duration)) a.values.emplace_back(v);
  a.calculationMode = CalculationMode::discrete;
  a.beginTime = t0 + timing.start;
  a.duration = timing.duration;
  // Filling both ways hides the chunk until the leader arrives and, with the animation kept,
  // leaves it drawn afterwards.
  a.fillMode = FillMode::both;
  a.removedOnCompletion = false;
  a.frameRateRange = fps30;
  return a;
}

Flash drawFlash(Random& random, double s, double flashTime) {
  Flash f;
  f.total = flashTime + s;
  f.main = {{0, 0.22}, {s, 0.22}, {s + 0.02, 1.0}, {s + 0.12, 0.75}};
  double g = s + 0.12;
  const int restrikes = static_cast<int>(random.below(2)) + 1;
  for (int i = 0; i < restrikes; i++) {
    const double gap = random.uniform(0.12, 0.25);
    const double level = random.uniform(0.35, 0.5);
    f.main.push_back({g + gap, level});
    // Each re-strike adds at most 0.28 s, so g ends by s + 0.68, before the total when flashTime
    // is at least 0.7.
    g = g + gap + 0.03;
    f.main.push_back({g, random.uniform(0.8, 0.95)});
  }
  // Late re-strikes can push the afterglow past the end; it is left out then, so
  // the channel fades straight to dark and stays dark until it is removed.
  const double afterglow = std::max(g + 0.1, f.total - 0.35);
  if (afterglow < f.total) f.main.push_back({afterglow, 0.55});
  f.main.push_back({f.total, 0});
  f.side = {
      {0, 0.22}, {s, 0.22}, {s + 0.02, 0.7}, {s + random.uniform(0.25, 0.45), 0}, {f.total, 0}};
  return f;
}

KeyframeAnimation flashAnimation(std::vector<FlashKey> keys, double total, double t0) {
  // Stable, so keys with equal times keep their given order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const FlashKey& a, const FlashKey& b) { return a.time < b.time; });
  KeyframeAnimation a("opacity");
  for (const FlashKey& k : keys) {
    a.values.emplace_back(k.opacity);
    a.keyTimes.push_back(total > 0 ? std::clamp(k.time / total, 0.0, 1.0) : 0.0);
  }
  a.calculationMode = CalculationMode::linear;
  a.beginTime = t0;
  a.duration = total;
  a.fillMode = FillMode::both;
  a.removedOnCompletion = false;
  a.frameRateRange = fps30;
  return a;
}

}  // namespace pg::lightning
