#pragma once
#include <chrono>
#include <string>

namespace pg {

// The local calendar date of `at` as "yyyy-MM-dd", in the process's time zone.
std::string localDate(std::chrono::system_clock::time_point at);

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored records.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point at);

}  // namespace pg
