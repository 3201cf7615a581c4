#pragma once
#include <functional>
#include <memory>
#include <mutex>

namespace pg {
class RunLoop;
}

namespace pg::gpu {

// How one surface's GPU times get from the thread that draws to the main thread.
// The renderer adds each frame's time on its own thread and touches nothing else;
// the sums reach `deliver` on the loop's thread through RunLoop::post, with at
// most one hand-over waiting at a time however many frames arrive meanwhile.
class TimingSink : public std::enable_shared_from_this<TimingSink> {
 public:
  // The GPU seconds of `frames` frames, summed.
  using Deliver = std::function<void(double seconds, long frames)>;

  // Made on the loop's thread; the loop must outlive every `add`.
  static std::shared_ptr<TimingSink> make(RunLoop& loop, Deliver deliver);
  TimingSink(const TimingSink&) = delete;
  TimingSink& operator=(const TimingSink&) = delete;

  // Any thread.
  void add(double seconds);
  // Loop thread: nothing more is delivered (whoever receives is going away);
  // later `add`s are dropped.
  void close();

 private:
  TimingSink(RunLoop& loop, Deliver deliver);
  void drain();

  RunLoop& loop_;
  Deliver deliver_;  // loop thread only
  std::mutex m_;     // guards the fields below
  double seconds_ = 0;
  long frames_ = 0;
  bool posted_ = false;
  bool closed_ = false;
};

}  // namespace pg::gpu
