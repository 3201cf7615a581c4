#pragma once
#include <chrono>
#include <ctime>
#include <string>

namespace pg {

// The local calendar date of `at` as "yyyy-MM-dd", in the process's time zone.
std::string localDate(std::chrono::system_clock::time_point at);

// `localDate` for instants that mostly fall on the day asked about last: the time
// zone is consulted once a day (once a second on a day the clocks change).
class LocalDates {
 public:
  const std::string& at(std::chrono::system_clock::time_point at);

 private:
  std::string date_;
  // The seconds [from_, to_) that fall on date_.
  std::time_t from_ = 1;
  std::time_t to_ = 0;
};

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored records.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point at);

}  // namespace pg
