/*
 * Asks the X server for the DPMS power level and boils it down to whether the monitors are dark.
 */
#include "desktop/x11/monitor_power.h"

#include <xcb/dpms.h>

#include <cstdlib>

namespace pg {

std::optional<MonitorPower> readMonitorPower(xcb_connection_t* connection) {
  if (connection == nullptr) return std::nullopt;
  // xcb shuts down a connection that sends a request of an extension the server lacks, so its
  // presence is checked first.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_dpms_id);
  if (ext == nullptr || !ext->present) return std::nullopt;
  xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
  if (info == nullptr) return std::nullopt;
  std::optional<MonitorPower> power;
  if (info->state) {
    switch (info->power_level) {
      case XCB_DPMS_DPMS_MODE_ON:
        power = MonitorPower::on;
        break;
      case XCB_DPMS_DPMS_MODE_STANDBY:
        power = MonitorPower::standby;
        break;
      case XCB_DPMS_DPMS_MODE_SUSPEND:
        power = MonitorPower::suspend;
        break;
      case XCB_DPMS_DPMS_MODE_OFF:
        power = MonitorPower::off;
        break;
      // An unknown level leaves `power` empty, the same answer as DPMS switched off.
      default:
        break;
    }
  }
  std::free(info);
  return power;
}

bool monitorsAsleep(std::optional<MonitorPower> power) {
  // No reading counts as awake.
  return power && *power != MonitorPower::on;
}

}  // namespace pg
