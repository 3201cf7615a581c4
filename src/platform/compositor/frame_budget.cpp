#include "platform/compositor/frame_budget.h"

#include <algorithm>
#include <cmath>

namespace pg {
namespace {
// A rate to two figures, down.
double twoFigures(double rate) {
  const double figure = std::pow(10.0, std::floor(std::log10(rate)) - 1);
  return std::floor(rate / figure) * figure;
}
}  // namespace

void FrameBudget::setBudget(double coreShare) {
  budget_ = coreShare;
  for (Pace& p : windows_) {
    // What it was allowed under another budget says nothing about this one.
    p.epochCount = 0;
    if (budget_ <= 0) {
      p.limit = 0;
      p.scale = 1;
    }
  }
}

FrameBudget::Pace* FrameBudget::find(WindowId window) {
  for (Pace& p : windows_)
    if (p.used && p.id == window) return &p;
  return nullptr;
}

const FrameBudget::Pace* FrameBudget::find(WindowId window) const {
  return const_cast<FrameBudget*>(this)->find(window);
}

FrameBudget::Pace* FrameBudget::findOrAdd(WindowId window, double now) {
  if (Pace* p = find(window)) return p;
  auto free = std::find_if(windows_.begin(), windows_.end(), [](const Pace& q) { return !q.used; });
  if (free == windows_.end()) return nullptr;  // more windows than screens anyone has
  *free = Pace{};
  free->used = true;
  free->id = window;
  free->changedAt = now;
  return &*free;
}

void FrameBudget::forget(WindowId window) {
  if (Pace* p = find(window)) *p = Pace{};
}

void FrameBudget::setScene(WindowId window, double ownRate, double scaleFloor) {
  Pace* p = findOrAdd(window, -1e9);
  if (!p) return;
  p->ownRate = std::isfinite(ownRate) && ownRate > 0 ? ownRate : 0;
  p->floor = std::isfinite(scaleFloor) ? std::clamp(scaleFloor, 0.01, 1.0) : 1.0;
  p->scale = std::clamp(p->scale, p->floor, 1.0);
}

void FrameBudget::frameShown(WindowId window, double now, double cpuSeconds, double gpuSeconds,
                             double scale) {
  Pace* p = findOrAdd(window, now);
  if (!p) return;
  if (p->count == 0) p->changedAt = now;
  const double share = std::isfinite(scale) && scale > 0 ? std::min(scale, 1.0) : 1.0;
  p->samples[p->head] = {now, std::max({cpuSeconds, gpuSeconds, 0.0}), share};
  p->head = (p->head + 1) % p->samples.size();
  p->count = std::min(p->count + 1, p->samples.size());
  if (budget_ > 0) decide(*p, now);
}

double FrameBudget::span(const Pace& p) {
  return p.limit > 0 ? std::max(kSpan, 2.5 / p.limit) : kSpan;
}

void FrameBudget::sum(const Pace& p, double now, double since, double& cost, size_t& frames,
                      double& first, double within) {
  cost = 0;
  frames = 0;
  first = now;
  for (size_t i = 0; i < p.count; i++) {
    const Sample& s = p.samples[(p.head + p.samples.size() - 1 - i) % p.samples.size()];
    if (s.at <= now - (within > 0 ? within : span(p)) || s.at <= since) break;
    cost += s.cost;
    frames++;
    first = s.at;
  }
}

double FrameBudget::costAt(double full, double scale) {
  return full * (kFixedShare + (1 - kFixedShare) * scale * scale);
}

double FrameBudget::fullScaleCost(const Pace& p, double now, double since) {
  double total = 0;
  size_t n = 0;
  for (size_t i = 0; i < p.count; i++) {
    const Sample& s = p.samples[(p.head + p.samples.size() - 1 - i) % p.samples.size()];
    if (s.at <= now - kCostSpan || s.at <= since) break;
    total += s.cost / costAt(1, s.scale);
    n++;
  }
  return n > 0 ? total / double(n) : 0;
}

int FrameBudget::activeWindows(double now) const {
  int n = 0;
  for (const Pace& p : windows_) {
    if (!p.used || p.count == 0) continue;
    const Sample& newest = p.samples[(p.head + p.samples.size() - 1) % p.samples.size()];
    if (newest.at > now - span(p)) n++;
  }
  return std::max(n, 1);
}

void FrameBudget::choose(const Pace& p, double full, double spend, double& scale,
                         double& limit) const {
  const double own = p.ownRate > 0 ? p.ownRate : kLadder[0];
  scale = 1;
  limit = 0;
  const double perFrame = spend / own;
  if (full <= 0 || costAt(full, 1) <= perFrame) return;
  // The largest scale whose frames, at the scene's own rate, spend no more.
  const double squared = (perFrame / full - kFixedShare) / (1 - kFixedShare);
  const double fits = squared > 0 ? std::floor(std::sqrt(squared) * 100) / 100 : 0;
  if (fits >= p.floor) {
    scale = fits;
    return;
  }
  scale = p.floor;
  const double rate = spend / costAt(full, p.floor);
  if (rate >= own) return;
  if (rate >= kLadder.back()) {
    for (double step : kLadder)
      if (step <= rate && step < own) return void(limit = step);
  }
  // Below the ladder every rate the budget pays for, to two figures.
  limit = std::max(kSlowest, twoFigures(std::max(rate, kSlowest)));
}

void FrameBudget::decide(Pace& p, double now) {
  // Frames drawn under the previous choice say nothing about how it went.
  double cost = 0, first = now;
  size_t frames = 0;
  sum(p, now, p.changedAt, cost, frames, first);
  const double sinceChange = now - p.changedAt;
  // A still scene's few frames count too, however far apart.
  size_t drawn = 0;
  for (size_t i = 0; i < p.count; i++) {
    const Sample& s = p.samples[(p.head + p.samples.size() - 1 - i) % p.samples.size()];
    if (s.at <= p.changedAt || s.at <= now - kCostSpan) break;
    drawn++;
  }
  if (drawn < 2 || sinceChange < kHoldDown) return;
  const double allowance = budget_ / activeWindows(now);
  const double held = std::min(sinceChange, span(p));
  if (p.ownRate <= 0 && p.scale <= p.floor) return paceBySpend(p, now, allowance);
  // What frames cost now: the newest ones drawn since the last change, once
  // there are a few (older ones would hold back a rise for half a minute). Until
  // then only what was spent can say the choice is over.
  const bool weighed = drawn >= kFramesToWeigh;
  const double full = frames >= kFramesToWeigh
                          ? fullScaleCost(p, now, std::max(p.changedAt, now - span(p)))
                          : fullScaleCost(p, now, weighed ? p.changedAt : -1e18);
  const double own = p.ownRate > 0 ? p.ownRate : kLadder[0];
  const double rate = p.limit > 0 ? std::min(p.limit, own) : own;
  const bool over =
      (weighed && costAt(full, p.scale) * rate > allowance) || cost / held > allowance * 1.1;

  double scale = p.scale, limit = p.limit;
  if (over) {
    choose(p, full, kAim * allowance, scale, limit);
    // The model may be off: whatever it says, one notch down.
    if (scale >= p.scale && (limit == 0 ? p.limit == 0 : limit >= p.limit)) {
      if (p.scale > p.floor)
        scale = std::max(p.floor, p.scale * 0.85);
      else
        limit = std::max(kSlowest, rate * 0.8);
    }
  } else {
    if (sinceChange < kHoldUp || !weighed) return;
    if (!rise(p, full, allowance, scale, limit)) return;
  }
  if (scale == p.scale && limit == p.limit) return;
  p.scale = scale;
  setLimit(p, now, limit);
}

bool FrameBudget::rise(const Pace& p, double full, double allowance, double& scale,
                       double& limit) const {
  double calmScale = 1, calmLimit = 0;
  choose(p, full, kRoomToRise * allowance, calmScale, calmLimit);
  const bool rises = calmScale > p.scale || (p.limit > 0 && calmScale >= p.scale &&
                                             (calmLimit == 0 || calmLimit > p.limit));
  // A continuous rate follows cheaper frames once they are clearly cheaper.
  double aimScale = 1, aimLimit = 0;
  choose(p, full, kAim * allowance, aimScale, aimLimit);
  const bool follows = p.limit > 0 && p.limit < kLadder.back() && aimScale >= p.scale &&
                       (aimLimit == 0 || aimLimit > p.limit * 1.15);
  if (rises) {
    scale = calmScale;
    limit = calmLimit;
  } else if (follows) {
    scale = aimScale;
    limit = aimLimit;
  } else {
    return false;
  }
  // Where both come back, the resolution comes first and the rate after the
  // next hold: frames at the new scale and the old rate cost less than the
  // choice was allowed, so that step fits too.
  const bool rateRises = p.limit > 0 && (limit == 0 || limit > p.limit);
  if (scale > p.scale && rateRises) limit = p.limit;
  return true;
}

void FrameBudget::setLimit(Pace& p, double now, double limit) {
  p.limit = limit;
  p.changedAt = now;
  p.epochs[p.epochHead] = {now, limit > 0 ? limit : kUnheld};
  p.epochHead = (p.epochHead + 1) % p.epochs.size();
  p.epochCount = std::min(p.epochCount + 1, p.epochs.size());
}

double FrameBudget::allowedFrames(const Pace& p, double from, double now) {
  double frames = 0, end = now;
  for (size_t i = 0; i < p.epochCount && end > from; i++) {
    const Epoch& e = p.epochs[(p.epochHead + p.epochs.size() - 1 - i) % p.epochs.size()];
    frames += e.limit * std::max(0.0, end - std::max(e.since, from));
    end = e.since;
  }
  return frames;
}

void FrameBudget::paceBySpend(Pace& p, double now, double allowance) {
  if (p.epochCount == 0) setLimit(p, p.changedAt, p.limit);
  const double limit = p.limit > 0 ? p.limit : kUnheld;
  // Since the last change, long enough to hold a few frames at the rate it is
  // held to: what it spends now.
  const double within = std::min(kCostSpan, std::max(kSpan, 4 / limit));
  double cost = 0, first = now;
  size_t frames = 0;
  sum(p, now, p.changedAt, cost, frames, first, within);
  if (frames < 2) return;
  const double spent = cost / std::min(now - p.changedAt, within);
  // Over the pace span, across changes: what it spent lately, and per frame it
  // was allowed. A scene that draws in bursts spends its share over the span,
  // not only while it draws.
  const double oldest =
      p.epochs[(p.epochHead + p.epochs.size() - p.epochCount) % p.epochs.size()].since;
  const double from = std::max(now - kPaceSpan, oldest);
  double lately = 0, latelyFirst = now;
  size_t latelyFrames = 0;
  sum(p, now, from, lately, latelyFrames, latelyFirst, now - from);
  const double allowed = allowedFrames(p, from, now);
  if (latelyFrames < 2 || allowed <= 0 || now - from <= 0) return;
  const double spentLately = lately / (now - from);
  const double fits = lately > 0 ? kAim * allowance * allowed / lately : kUnheld;
  const double perFrame = lately / double(latelyFrames);
  const double pays = perFrame > 0 ? kMostRise * allowance / perFrame : kUnheld;
  double next = limit;
  // Spend is what is measured here, so no slack above the allowance.
  if (spent > kMostRise * allowance || (spent > allowance && spentLately > allowance)) {
    // Over, now and lately: down to what fits, and at least a notch.
    next = std::min({fits, limit * kAim * allowance / spent, limit * 0.8});
  } else if (p.limit > 0 && now - p.changedAt >= kHoldUp && spentLately < allowance) {
    next = std::min({fits, limit * kMostRise, pays});
    if (next < limit * 1.15) return;  // not clearly more room: stay
  } else {
    return;
  }
  next = next >= kUnheld ? 0 : twoFigures(std::max(next, kSlowest));
  if (next == p.limit) return;
  setLimit(p, now, next);
}

double FrameBudget::rateLimit(WindowId window) const {
  const Pace* p = find(window);
  return p && budget_ > 0 ? p->limit : 0;
}

double FrameBudget::renderScale(WindowId window) const {
  const Pace* p = find(window);
  return p && budget_ > 0 ? p->scale : 1;
}

double FrameBudget::minInterval(WindowId window) const {
  const double rate = rateLimit(window);
  return rate > 0 ? 1.0 / rate : 0;
}

double FrameBudget::frameRate(WindowId window, double now) const {
  double cost = 0, first = now;
  size_t frames = 0;
  const Pace* p = find(window);
  if (p) sum(*p, now, -1e18, cost, frames, first);
  // Two frames make one interval; with fewer there is none to measure, so the count is spread over
  // the span.
  return frames < 2 ? double(frames) / (p ? span(*p) : kSpan)
                    : double(frames - 1) / std::max(now - first, 1e-6);
}

double FrameBudget::cost(WindowId window, double now) const {
  double cost = 0, first = now;
  size_t frames = 0;
  const Pace* p = find(window);
  if (p) sum(*p, now, -1e18, cost, frames, first);
  return p ? cost / span(*p) : 0;
}

}  // namespace pg
