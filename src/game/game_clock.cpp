#include "game/game_clock.h"

#include <algorithm>
#include <cmath>

namespace pg {

struct GameClock::Watch::Entry {
  double interval;
  std::weak_ptr<GameClock::State> clock;
};

namespace {
// A bound on the ticks passed over at once, whatever `idle` says.
constexpr int kMostSkipped = 1 << 20;
}  // namespace

struct GameClock::State {
  State(RunLoop& l, std::function<void()> a) : loop(l), advance(std::move(a)) {}
  RunLoop& loop;
  std::function<void()> advance;
  std::vector<std::weak_ptr<Watch::Entry>> watchers;
  Timer timer;
  double interval = 0;
  std::function<bool(double)> idle;
  std::function<void(double)> skipped;
  // While ticks are passed over: the last one made or told (`from`) and the last
  // one passed over (`until`); the timer is set for the tick after `until`.
  bool skipping = false;
  double from = 0;
  double until = 0;

  void tick() {
    if (skipping) {
      skipping = false;
      skipped(until);
    }
    advance();
    skipAhead();
  }

  // Each tick follows the last by `interval`, as the run loop adds them up.
  void skipAhead() {
    if (!idle || !timer.valid() || interval <= 0) return;
    const double made = loop.now();
    double last = made, next = made + interval;
    for (int n = 0; n < kMostSkipped && idle(next); ++n) {
      last = next;
      next += interval;
    }
    if (last == made) return;
    skipping = true;
    from = made;
    until = last;
    timer = loop.scheduleAt(next, interval, [this] { tick(); });
  }

  void catchUp() {
    if (!skipping) return;
    const double now = loop.now();
    double t = from;
    while (t < until && t + interval <= now) t += interval;
    if (t == from) return;
    from = t;
    skipped(t);
  }

  void wake() {
    catchUp();
    if (!skipping) return;
    skipping = false;
    timer = loop.scheduleAt(from + interval, interval, [this] { tick(); });
  }

  // One timer at the shortest interval asked for; kept as it is (and so in
  // step with whoever started with it) while that interval stays the same.
  void retime() {
    double shortest = 0;
    std::erase_if(watchers, [](const auto& w) { return w.expired(); });
    for (const auto& w : watchers) {
      const auto e = w.lock();
      if (e && (shortest == 0 || e->interval < shortest)) shortest = e->interval;
    }
    if (shortest == interval && (timer.valid() || shortest == 0)) return;
    catchUp();
    skipping = false;
    interval = shortest;
    timer.invalidate();
    if (interval > 0) timer = loop.every(interval, [this] { tick(); });
  }
};

GameClock::GameClock(RunLoop& loop, std::function<void()> advance)
    : state_(std::make_shared<State>(loop, std::move(advance))) {}

GameClock::~GameClock() {
  state_->timer.invalidate();
}

GameClock::Watch& GameClock::Watch::operator=(Watch&& o) noexcept {
  if (this != &o) {
    reset();
    entry_ = std::move(o.entry_);
  }
  return *this;
}

void GameClock::Watch::reset() {
  if (!entry_) return;
  const std::shared_ptr<State> clock = entry_->clock.lock();
  entry_.reset();
  if (clock) clock->retime();
}

GameClock::Watch GameClock::watch(double interval) {
  // A nonsense interval still watches, at the slowest pace a game keeps up with.
  if (!std::isfinite(interval) || interval <= 0) interval = 20;
  auto entry = std::make_shared<Watch::Entry>(Watch::Entry{interval, state_});
  state_->watchers.push_back(entry);
  state_->retime();
  return Watch(std::move(entry));
}

void GameClock::advanceNow() {
  state_->catchUp();
  state_->advance();
}

void GameClock::setIdle(std::function<bool(double)> idle, std::function<void(double)> skipped) {
  state_->idle = std::move(idle);
  state_->skipped = std::move(skipped);
}

void GameClock::catchUp() {
  state_->catchUp();
}

void GameClock::wake() {
  state_->wake();
}

double GameClock::interval() const {
  return state_->interval;
}

}  // namespace pg
