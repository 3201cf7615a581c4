#pragma once
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/defaults/defaults.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg::testing {

// Runs the test in a fixed time zone and restores the previous one afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// What a game needs around it: a store in a fresh folder, virtual time on a fixed
// wall-clock date in Tokyo, and a seeded random source.
struct GameWorld {
  // 2024-06-15 12:00:00 UTC, 21:00 in Tokyo.
  static RunLoop::Clock::time_point noon() {
    using namespace std::chrono;
    return RunLoop::Clock::time_point(sys_days(year(2024) / June / 15) + hours(12));
  }

  explicit GameWorld(uint64_t seed = 42) : random(seed) {
    loop.setWallClock(noon());
    reopen();
  }

  // A new Defaults object on the same file, as at the next launch.
  void reopen() { defaults = std::make_unique<Defaults>(dir / "defaults.json"); }

  ScopedTimeZone tz{"Asia/Tokyo"};
  TempDir dir;
  std::unique_ptr<Defaults> defaults;
  VirtualRunLoop loop{1000.0};
  Random random;
};

}  // namespace pg::testing
