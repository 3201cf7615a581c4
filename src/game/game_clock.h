#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/time/run_loop.h"

namespace pg {

// The one thing that moves a game forward on the run loop. It ticks while anyone
// watches, at the shortest interval a watcher asks for, and has no timer at all
// when nobody does: a game grows only while watched, so nothing is lost. Readers
// that need the game as of this instant (the menu opening) ask for `advanceNow`.
// Main thread only.
class GameClock {
 public:
  GameClock(RunLoop& loop, std::function<void()> advance);
  ~GameClock();
  GameClock(const GameClock&) = delete;
  GameClock& operator=(const GameClock&) = delete;

  // Watching lasts as long as its handle; a handle may outlive the clock.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&&) noexcept = default;
    Watch& operator=(Watch&& o) noexcept;
    ~Watch() { reset(); }
    void reset();
    explicit operator bool() const { return entry_ != nullptr; }

   private:
    friend class GameClock;
    struct Entry;
    explicit Watch(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
  };

  // Ticks at least every `interval` seconds while the handle lives. A watcher that
  // draws each frame asks for its frame interval before starting its own frame
  // timer, so the game has moved on by the time the frame reads it.
  [[nodiscard]] Watch watch(double interval);
  void advanceNow();

  // For a game whose ticks at times change nothing but the moment it last grew to
  // (everything grown, no room to sprout): `idle(t)` says whether a tick at loop time
  // t would be one of those. After each tick it makes, the clock skips the idle ones
  // that follow, so the run loop wakes only for the next tick that counts; before
  // that one, and in `catchUp`, `skipped(t)` is told the last tick passed over.
  void setIdle(std::function<bool(double)> idle, std::function<void(double)> skipped);
  // Brings the ticks passed over up to now; the game's own actions call it first.
  void catchUp();
  // The coming ticks may count after all (the game changed): they are made again,
  // from the next one due.
  void wake();
  // Seconds between ticks now; 0 when nobody watches.
  double interval() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pg
