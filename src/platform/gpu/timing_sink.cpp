/*
 * Gathers GPU times under a lock and hands their sum to the receiver from a task posted to the
 * loop.
 */
#include "platform/gpu/timing_sink.h"

#include "platform/time/run_loop.h"

namespace pg::gpu {

std::shared_ptr<TimingSink> TimingSink::make(RunLoop& loop, Deliver deliver) {
  return std::shared_ptr<TimingSink>(new TimingSink(loop, std::move(deliver)));
}

TimingSink::TimingSink(RunLoop& loop, Deliver deliver)
    : loop_(loop), deliver_(std::move(deliver)) {}

void TimingSink::add(double seconds) {
  {
    std::lock_guard lock(m_);
    if (closed_) return;
    seconds_ += seconds;
    frames_ += 1;
    if (posted_) return;
    // Until drain() clears this, further adds only grow the sums.
    posted_ = true;
  }
  // A weak hold: a sink dropped meanwhile is simply not drained.
  loop_.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->drain();
  });
}

void TimingSink::drain() {
  double seconds = 0;
  long frames = 0;
  {
    std::lock_guard lock(m_);
    // Cleared under the lock that also takes the sums, so a later add posts a new drain.
    posted_ = false;
    if (closed_) return;
    seconds = seconds_;
    frames = frames_;
    seconds_ = 0;
    frames_ = 0;
  }
  // Called outside the lock, so a slow receiver does not block add().
  if (frames > 0 && deliver_) deliver_(seconds, frames);
}

void TimingSink::close() {
  std::lock_guard lock(m_);
  closed_ = true;
  deliver_ = nullptr;
}

}  // namespace pg::gpu
