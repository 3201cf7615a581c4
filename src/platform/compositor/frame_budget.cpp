/*
 * Turns the measured cost of recent frames into a frame rate limit for each window. Frames enter
 * through frameShown, which finds or claims the window's slot, stores a sample in its ring and,
 * while a budget is set, lets decide move that window's step on the ladder. The queries only read
 * the slots. Frames must arrive in time order, because sum walks back from the newest and stops at
 * the first one too old.
 */
#include "platform/compositor/frame_budget.h"

#include <algorithm>

namespace pg {

void FrameBudget::setBudget(double coreShare) {
  budget_ = coreShare;
  if (budget_ <= 0)
    for (Pace& p : windows_) p.step = -1;
}

FrameBudget::Pace* FrameBudget::find(WindowId window) {
  for (Pace& p : windows_)
    if (p.used && p.id == window) return &p;
  return nullptr;
}

const FrameBudget::Pace* FrameBudget::find(WindowId window) const {
  return const_cast<FrameBudget*>(this)->find(window);
}

void FrameBudget::forget(WindowId window) {
  if (Pace* p = find(window)) *p = Pace{};
}

void FrameBudget::frameShown(WindowId window, double now, double cpuSeconds, double gpuSeconds) {
  Pace* p = find(window);
  if (!p) {
    auto free =
        std::find_if(windows_.begin(), windows_.end(), [](const Pace& q) { return !q.used; });
    if (free == windows_.end()) return;  // more windows than screens anyone has
    p = &*free;
    *p = Pace{};
    p->used = true;
    p->id = window;
    p->changedAt = now;
  }
  p->samples[p->head] = {now, std::max({cpuSeconds, gpuSeconds, 0.0})};
  p->head = (p->head + 1) % p->samples.size();
  p->count = std::min(p->count + 1, p->samples.size());
  if (budget_ > 0) decide(*p, now);
}

double FrameBudget::span(const Pace& p) {
  // Room for two and a half frames at slow rates: 0.25 frames per second needs 10 s, while 1 per
  // second stays at kSpan.
  return p.step >= 0 ? std::max(kSpan, 2.5 / kLadder[size_t(p.step)]) : kSpan;
}

void FrameBudget::sum(const Pace& p, double now, double since, double& cost, size_t& frames,
                      double& first) {
  cost = 0;
  frames = 0;
  first = now;
  for (size_t i = 0; i < p.count; i++) {
    // Newest first. Adding the size before subtracting keeps the unsigned index from wrapping:
    // with head 0 the newest is slot 255.
    const Sample& s = p.samples[(p.head + p.samples.size() - 1 - i) % p.samples.size()];
    // The frame that caused a change has the same time as changedAt, so it is left out too.
    if (s.at <= now - span(p) || s.at <= since) break;
    cost += s.cost;
    frames++;
    first = s.at;
  }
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

void FrameBudget::decide(Pace& p, double now) {
  // Frames drawn under the previous rate say nothing about this one.
  double cost = 0, first = now;
  size_t frames = 0;
  sum(p, now, p.changedAt, cost, frames, first);
  const double sinceChange = now - p.changedAt;
  const double held = std::min(sinceChange, span(p));
  if (frames < 2 || sinceChange < kHoldDown) return;
  const double allowance = budget_ / activeWindows(now);
  const double share = cost / held;
  const double perFrame = cost / double(frames);
  const double rate = double(frames - 1) / std::max(now - first, 1e-6);

  // With an allowance of 0.25, 0.02 s per frame and 60 frames per second, a free window goes past
  // 30, 20 and 15 to 10, where 0.02 * 10 fits.
  if (share > allowance) {
    // Down to the first step below what it draws now that fits, at least one step.
    int step = p.step + 1;
    while (step < int(kLadder.size()) - 1 && kLadder[size_t(step)] >= rate) step++;
    while (step < int(kLadder.size()) - 1 && perFrame * kLadder[size_t(step)] > allowance) step++;
    // On the last step this gives the same step again, so changedAt stays and the history is not
    // restarted.
    step = std::min(step, int(kLadder.size()) - 1);
    if (step != p.step) {
      p.step = step;
      p.changedAt = now;
    }
    return;
  }
  if (p.step < 0 || sinceChange < kHoldUp) return;
  // A scene slower than its limit is not held by it: let it go once what it
  // draws fits.
  if (rate < 0.8 * kLadder[size_t(p.step)]) {
    if (perFrame * rate <= kRoomToRise * allowance) {
      p.step = -1;
      p.changedAt = now;
    }
    return;
  }
  // Above the first step the scene's own rate is unknown, so 60 is assumed.
  const double above = p.step == 0 ? kLadder[0] * 2 : kLadder[size_t(p.step - 1)];
  if (perFrame * above <= kRoomToRise * allowance) {
    p.step--;
    p.changedAt = now;
  }
}

double FrameBudget::rateLimit(WindowId window) const {
  const Pace* p = find(window);
  return p && p->step >= 0 && budget_ > 0 ? kLadder[size_t(p->step)] : 0;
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
