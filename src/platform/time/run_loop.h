#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pg {

class RunLoop;

// Handle to a scheduled call. Dropping it invalidates the call, so an owner that
// dies takes its timers with it; `detach()` lets a one-shot call outlive it.
class Timer {
 public:
  Timer() = default;
  Timer(Timer&& o) noexcept;
  Timer& operator=(Timer&& o) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { invalidate(); }

  void invalidate();
  void detach();
  bool valid() const;

 private:
  friend class RunLoop;
  Timer(std::weak_ptr<RunLoop*> loop, uint32_t slot, uint32_t gen)
      : loop_(std::move(loop)), slot_(slot), gen_(gen) {}
  std::weak_ptr<RunLoop*> loop_;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

// The main thread's event loop: one clock for everything (`now()`), timers and
// delayed calls on it, and `post()` to hand work over from any thread.
// Subclasses supply the clock; the virtual one is advanced by tests.
class RunLoop {
 public:
  using Clock = std::chrono::system_clock;
  RunLoop();
  virtual ~RunLoop();

  // Monotonic seconds.
  virtual double now() const = 0;
  // The wall-clock date, moving with `now()`.
  virtual Clock::time_point wallNow() const = 0;
  // The wall-clock date at loop time `t`; at `now()` exactly `wallNow()`.
  virtual Clock::time_point wallAt(double t) const {
    return wallNow() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t - now()));
  }

  // Calls `fn` after `delay` seconds, then every `interval` seconds when it is > 0.
  Timer schedule(double delay, double interval, std::function<void()> fn);
  Timer every(double interval, std::function<void()> fn) {
    return schedule(interval, interval, std::move(fn));
  }
  Timer after(double delay, std::function<void()> fn) { return schedule(delay, 0, std::move(fn)); }
  // As `schedule`, first at loop time `at` (now when that has passed).
  Timer scheduleAt(double at, double interval, std::function<void()> fn);

  // Thread-safe: `fn` runs on the loop's thread at its next turn.
  void post(std::function<void()> fn);

  // Runs posted calls, then each timer due at `now()` in time order. Returns the
  // time the next timer falls due, or infinity.
  double runDue();

 protected:
  // Fires timers due at or before `limit` one by one, calling `setTime` with each
  // timer's due time before firing it. Used by the virtual loop to step exactly.
  void fireUntil(double limit, const std::function<void(double)>& setTime);
  double nextDue();
  void runPosted();
  // Called after post() from any thread, so a sleeping loop wakes up.
  virtual void wake() {}

 private:
  friend class Timer;
  struct Slot {
    std::function<void()> fn;
    double interval = 0;
    uint32_t gen = 0;
    bool live = false;
  };
  struct Due {
    double at;
    uint64_t seq;
    uint32_t slot;
    uint32_t gen;
  };
  void cancel(uint32_t slot, uint32_t gen);
  bool isLive(uint32_t slot, uint32_t gen) const;
  void push(double at, uint32_t slot);
  void pushDue(const Due& due);
  bool popDue(double limit, Due& out);

  std::shared_ptr<RunLoop*> self_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<Due> heap_;
  uint64_t seq_ = 0;
  std::mutex postMutex_;
  std::atomic<bool> hasPosted_{false};  // posted_ is not empty
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> running_;
};

// Time that moves only when told: tests and the headless runner.
class VirtualRunLoop : public RunLoop {
 public:
  explicit VirtualRunLoop(double start = 1000.0);
  double now() const override { return now_; }
  Clock::time_point wallNow() const override;
  Clock::time_point wallAt(double t) const override;

  // Moves time forward by `seconds`, firing everything that falls due on the way,
  // each at its own due time (also timers scheduled by those callbacks).
  void advance(double seconds);
  // Sets the wall-clock date that corresponds to the current `now()`.
  void setWallClock(Clock::time_point at);

 private:
  double now_;
  Clock::time_point wallAtZero_;
};

// Real time without a GUI toolkit: the render command and benchmarks.
class SystemRunLoop : public RunLoop {
 public:
  double now() const override;
  Clock::time_point wallNow() const override { return Clock::now(); }
  // Runs until `quit()`.
  void run();
  void quit();

 protected:
  void wake() override;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool quit_ = false;
  bool woken_ = false;
};

}  // namespace pg
