/*
 * Turns scene time into a depth and temperature reading, then into the gauge's text in the current
 * language. Readings can be compared before a string is built.
 */
#include "scenes/deepsea/depth_gauge.h"

#include <charconv>
#include <cmath>

#include "platform/locale/language.h"
#include "platform/locale/number_format.h"

namespace pg::deepsea {

double seaDepth(double clock) {
  // The sines add at most 37 m either way, so depth stays within 963…1037 m; clock 0 gives 1007.6.
  return 1000.0 + 28.0 * std::sin(clock / 97.0) + 9.0 * std::sin(clock / 23.0 + 1.0);
}

double waterTemperature(double depth) {
  return 4.3 - 0.004 * (depth - 1000.0);
}

GaugeReading readGauge(double clock) {
  const double depth = seaDepth(clock);
  // Zero-filled, so the bytes past the digits also match in operator==.
  GaugeReading r;
  r.metres = int64_t(std::round(depth));
  // Not printf: a numeric locale set by the toolkit would turn the point into a comma.
  auto end = std::to_chars(r.celsius.data(), r.celsius.data() + r.celsius.size(),
                           waterTemperature(depth), std::chars_format::fixed, 1);
  r.celsiusLength = uint8_t(end.ptr - r.celsius.data());
  return r;
}

std::string gaugeText(const GaugeReading& reading) {
  const std::string metres = formatGrouped(reading.metres);
  const std::string celsius(reading.temperature());
  if (isJapanese()) return "水深 " + metres + " m    水温 " + celsius + "℃";
  return "Depth " + metres + " m    Water " + celsius + "°C";
}

}  // namespace pg::deepsea
