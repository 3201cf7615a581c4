#pragma once
#include <memory>

#include "platform/time/run_loop.h"

class QObject;
class QTimer;

namespace pg {

// The run loop of the app, carried by Qt's event loop: one precise Qt timer set to
// the next due time (re-armed each time Qt is about to wait), and `post()` from any
// thread wakes the loop through a queued call. Make it on the thread of the
// QCoreApplication, after that exists.
class QtRunLoop : public RunLoop {
 public:
  QtRunLoop();
  ~QtRunLoop() override;

  // Seconds of the monotonic clock.
  double now() const override;
  Clock::time_point wallNow() const override { return Clock::now(); }

 protected:
  void wake() override;

 private:
  void fire();
  void arm();

  std::unique_ptr<QObject> context_;
  QTimer* timer_ = nullptr;  // owned by context_
  double armedFor_ = -1;
};

}  // namespace pg
