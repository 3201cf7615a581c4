#include "game/game_clock.h"

#include <algorithm>
#include <cmath>

namespace pg {

struct GameClock::Watch::Entry {
  double interval;
  std::weak_ptr<GameClock::State> clock;
};

struct GameClock::State {
  RunLoop& loop;
  std::function<void()> advance;
  std::vector<std::weak_ptr<Watch::Entry>> watchers;
  Timer timer;
  double interval = 0;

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
    interval = shortest;
    timer.invalidate();
    if (interval > 0) timer = loop.every(interval, [this] { advance(); });
  }
};

GameClock::GameClock(RunLoop& loop, std::function<void()> advance)
    : state_(std::make_shared<State>(State{loop, std::move(advance), {}, {}, 0})) {}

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
  state_->advance();
}

double GameClock::interval() const {
  return state_->interval;
}

}  // namespace pg
