#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pg::deepsea {

// Metres below the surface at scene time `clock`: a slow swell around 1,000 m.
double seaDepth(double clock);
// Degrees Celsius at that depth.
double waterTemperature(double depth);

// What the gauge shows, as numbers: cheap to take and compare every frame.
struct GaugeReading {
  int64_t metres = 0;              // depth rounded half away from zero
  std::array<char, 24> celsius{};  // one decimal, the point always "."
  uint8_t celsiusLength = 0;

  std::string_view temperature() const { return {celsius.data(), celsiusLength}; }
  friend bool operator==(const GaugeReading&, const GaugeReading&) = default;
};
GaugeReading readGauge(double clock);

// "Depth 1,008 m    Water 4.3°C", or the Japanese reading.
std::string gaugeText(const GaugeReading& reading);

}  // namespace pg::deepsea
