/*
 * Keeps timers in a heap ordered by due time and fires them, along with calls posted from other
 * threads, on the thread that turns the loop. Heap entries and Timer handles both name a slot and
 * its generation; cancelling raises the generation, so outdated entries stay in the heap until
 * popDue drops them. fireUntil is the shared core: SystemRunLoop reaches it through runDue and
 * then sleeps until the next due time, while VirtualRunLoop::advance steps its clock to each due
 * time. The slots and the heap have no lock, so timers must be scheduled and cancelled on the
 * loop's thread.
 */
#include "platform/time/run_loop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pg {
namespace {
// Keeps a runaway repeating timer from spinning the loop.
constexpr double kMinInterval = 1e-4;

// Reversed, because the standard heap functions keep the largest entry in front and the earliest
// is wanted there; equal times fire in seq order.
bool later(const auto& a, const auto& b) {
  return a.at != b.at ? a.at > b.at : a.seq > b.seq;
}
}  // namespace

Timer::Timer(Timer&& o) noexcept : loop_(std::move(o.loop_)), slot_(o.slot_), gen_(o.gen_) {
  o.loop_.reset();
}

Timer& Timer::operator=(Timer&& o) noexcept {
  if (this != &o) {
    invalidate();
    loop_ = std::move(o.loop_);
    slot_ = o.slot_;
    gen_ = o.gen_;
    o.loop_.reset();
  }
  return *this;
}

void Timer::invalidate() {
  // The lock fails once the loop is destroyed, and the handle then just lets go.
  if (auto l = loop_.lock()) (*l)->cancel(slot_, gen_);
  loop_.reset();
}

void Timer::detach() {
  // The call stays scheduled, but this handle can no longer cancel it and valid() turns false.
  loop_.reset();
}

bool Timer::valid() const {
  auto l = loop_.lock();
  return l && (*l)->isLive(slot_, gen_);
}

RunLoop::RunLoop() : self_(std::make_shared<RunLoop*>(this)) {
  slots_.reserve(64);
  heap_.reserve(64);
}

RunLoop::~RunLoop() = default;

Timer RunLoop::schedule(double delay, double interval, std::function<void()> fn) {
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  return scheduleAt(now() + delay, interval, std::move(fn));
}

Timer RunLoop::scheduleAt(double at, double interval, std::function<void()> fn) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = uint32_t(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.fn = std::move(fn);
  s.interval = interval > 0 ? std::max(interval, kMinInterval) : 0;
  s.live = true;
  // Written negated so that a NaN time also becomes now().
  if (!(at >= now())) at = now();
  push(at, slot);
  return Timer(self_, slot, s.gen);
}

void RunLoop::push(double at, uint32_t slot) {
  pushDue(Due{at, seq_++, slot, slots_[slot].gen});
}

void RunLoop::pushDue(const Due& due) {
  heap_.push_back(due);
  std::push_heap(heap_.begin(), heap_.end(),
                 [](const Due& a, const Due& b) { return later(a, b); });
}

bool RunLoop::popDue(double limit, Due& out) {
  auto cmp = [](const Due& a, const Due& b) { return later(a, b); };
  while (!heap_.empty()) {
    const Due& top = heap_.front();
    if (!isLive(top.slot, top.gen)) {
      std::pop_heap(heap_.begin(), heap_.end(), cmp);
      heap_.pop_back();
      continue;
    }
    if (top.at > limit) return false;
    out = top;
    std::pop_heap(heap_.begin(), heap_.end(), cmp);
    heap_.pop_back();
    return true;
  }
  return false;
}

void RunLoop::cancel(uint32_t slot, uint32_t gen) {
  if (!isLive(slot, gen)) return;
  Slot& s = slots_[slot];
  s.live = false;
  s.gen++;
  // Dropped after the call returns when a timer cancels itself from inside.
  auto dead = std::move(s.fn);
  s.fn = nullptr;
  freeSlots_.push_back(slot);
}

bool RunLoop::isLive(uint32_t slot, uint32_t gen) const {
  return slot < slots_.size() && slots_[slot].live && slots_[slot].gen == gen;
}

double RunLoop::nextDue() {
  Due d;
  if (!popDue(std::numeric_limits<double>::infinity(), d))
    return std::numeric_limits<double>::infinity();
  // Goes back with its old seq, so looking does not change its place among equal times.
  heap_.push_back(d);
  std::push_heap(heap_.begin(), heap_.end(),
                 [](const Due& a, const Due& b) { return later(a, b); });
  return d.at;
}

void RunLoop::runPosted() {
  if (!hasPosted_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(postMutex_);
    hasPosted_.store(false, std::memory_order_relaxed);
    running_.swap(posted_);
  }
  // Called without the lock, so a posted call may post again; the new one lands in posted_ and
  // waits for the next runPosted.
  for (auto& fn : running_) fn();
  running_.clear();
}

void RunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
    hasPosted_.store(true, std::memory_order_release);
  }
  wake();
}

void RunLoop::fireUntil(double limit, const std::function<void(double)>& setTime) {
  Due d;
  // A repeating timer due again before anything else is kept in hand instead of
  // going through the heap: a fast one (a game's clock) fires millions of times in a
  // long virtual stretch. Its next place in the order is taken before its call, as
  // the heap would have it.
  bool held = false;
  while (held || popDue(limit, d)) {
    held = false;
    if (!isLive(d.slot, d.gen)) continue;
    if (setTime) setTime(d.at);
    Slot& s = slots_[d.slot];
    // Read before the call: a callback that schedules can grow slots_ and leave s dangling.
    const bool repeats = s.interval > 0;
    Due next{};
    if (repeats) {
      next = Due{d.at + s.interval, seq_++, d.slot, d.gen};
      // A real loop that fell behind skips the missed fires instead of bunching them.
      if (next.at <= now()) next.at = now() + s.interval;
    }
    // Copy: the callback may cancel or reschedule, which may reuse this slot.
    auto fn = s.fn;
    // Freed before the call, so inside its own callback a one-shot timer is already invalid.
    if (!repeats) cancel(d.slot, d.gen);
    if (fn) fn();
    runPosted();
    if (!repeats || !isLive(next.slot, next.gen)) continue;
    if (next.at <= limit && (heap_.empty() || later(heap_.front(), next))) {
      d = next;
      held = true;
    } else {
      pushDue(next);
    }
  }
}

double RunLoop::runDue() {
  runPosted();
  // The limit is read once, so timers due after it wait for the next turn even if callbacks run
  // long.
  fireUntil(now(), nullptr);
  return nextDue();
}

VirtualRunLoop::VirtualRunLoop(double start) : now_(start) {
  setWallClock(Clock::now());
}

RunLoop::Clock::time_point VirtualRunLoop::wallNow() const {
  return wallAt(now_);
}

RunLoop::Clock::time_point VirtualRunLoop::wallAt(double t) const {
  return wallAtZero_ +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
}

void VirtualRunLoop::setWallClock(Clock::time_point at) {
  wallAtZero_ =
      at - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(now_));
}

void VirtualRunLoop::advance(double seconds) {
  const double target = now_ + std::max(0.0, seconds);
  runPosted();
  // From 1000, every(0.5) and advance(1.2) fire at 1000.5 and 1001; the clock then ends at 1001.2
  // with the next fire queued for 1001.5.
  fireUntil(target, [this](double at) { now_ = std::max(now_, at); });
  now_ = target;
  runPosted();
}

double SystemRunLoop::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemRunLoop::run() {
  for (;;) {
    const double next = runDue();
    std::unique_lock lock(m_);
    if (quit_) {
      quit_ = false;
      return;
    }
    // A post made while runDue was running has set woken_, so the loop turns again instead of
    // sleeping through it.
    if (!woken_) {
      const double wait = next - now();
      if (std::isinf(wait)) {
        cv_.wait(lock, [&] { return woken_ || quit_; });
      } else if (wait > 0) {
        cv_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return woken_ || quit_; });
      }
    }
    woken_ = false;
  }
}

void SystemRunLoop::quit() {
  std::lock_guard lock(m_);
  quit_ = true;
  cv_.notify_all();
}

void SystemRunLoop::wake() {
  std::lock_guard lock(m_);
  woken_ = true;
  cv_.notify_all();
}

}  // namespace pg
