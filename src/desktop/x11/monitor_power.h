#pragma once
#include <xcb/xcb.h>

#include <optional>

namespace pg {

// A monitor's power level as X11's DPMS extension reports it.
enum class MonitorPower { on, standby, suspend, off };

// The level now; none when the server has no DPMS or it is switched off (then
// nothing but the screensaver blanks the monitors). One round trip.
std::optional<MonitorPower> readMonitorPower(xcb_connection_t* connection);

// Standby, suspend and off all leave the monitor dark: nobody sees a scene there.
bool monitorsAsleep(std::optional<MonitorPower> power);

}  // namespace pg
