#pragma once
#include <cstdint>
#include <string>

namespace pg::Text {

// The game panels' texts and shop durations, in the interface language.
std::string overlay(int64_t points, int64_t harvested, int64_t growing, int64_t capacity);
std::string groveOverlay(int64_t points, int64_t dug, int64_t felled, int64_t growing,
                         int64_t capacity);
std::string duration(double seconds);

}  // namespace pg::Text
