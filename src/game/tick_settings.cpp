/*
 * Keeps the speed-up and stored day cached, rereading both only when the settings' change counter
 * differs from the remembered one.
 */
#include "game/tick_settings.h"

#include "game/garden.h"
#include "platform/defaults/defaults.h"

namespace pg {

const TickSettings::Read& TickSettings::fresh() const {
  if (read_.changes != defaults_.changes()) {
    read_.changes = defaults_.changes();
    read_.timeScale = Garden::timeScale(defaults_);
    read_.day = defaults_.string(dayKey_);
  }
  return read_;
}

}  // namespace pg
