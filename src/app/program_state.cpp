/*
 * Collects a snapshot of the running program into one JSON object: the controller's settings and
 * power state first, then an entry for each display, then the totals of both games. It changes no
 * setting and keeps nothing between calls, so a reader who wants newer figures has to ask again.
 */
#include "app/program_state.h"

#include <cmath>

#include "app/application.h"
#include "app/mode.h"
#include "app/program_parts.h"
#include "app/screen_identity.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"

namespace pg {

nlohmann::json programState(Application& app) {
  Controller& c = app.controller();
  nlohmann::json j;
  j["mode"] = std::string(modes::rawValue(c.mode()));
  j["modeTitle"] = modes::title(c.mode());
  j["power"] = c.onAC() ? "ac" : "battery";
  j["awake"] = c.awake();
  j["openAtLogin"] = app.loginItem().isOn();
  j["frameBudget"] = c.frameBudget();
  // Set before the loop so that the key holds an empty array when there are no displays; push_back
  // alone would then leave the key out.
  j["displays"] = nlohmann::json::array();
  for (const Controller::Entry& e : c.displays()) {
    // Read once per display, so the frame figures of an entry all come from the same reading.
    // round2 turns 59.946 into 59.95; framesShown is passed on unrounded.
    const FramePace pace = e.window->framePace();
    // Two decimals: a reading, not a record.
    auto round2 = [](double v) { return std::round(v * 100) / 100; };
    const auto chosen = c.screenMode(e.identity);
    j["displays"].push_back(
        {{"screen", e.display->screen().name},
         {"identity", e.identity},
         {"title", screenTitle(e.display->screen())},
         {"mode", std::string(modes::rawValue(e.mode))},
         // null: it follows "mode"
         {"chosen", chosen ? nlohmann::json(modes::rawValue(*chosen)) : nlohmann::json()},
         // Not before its first frame is on the screen.
         {"visible", e.window->pictureShown()},
         {"occluded", e.window->isOccluded()},
         {"paused", e.display->paused()},
         {"active", c.isActive(*e.display)},
         {"scene", e.display->scene != nullptr},
         {"frameRate", round2(pace.frameRate)},
         {"frameRateLimit", round2(pace.rateLimit)},
         {"frameCost", round2(pace.cost)},
         {"framesShown", pace.framesShown},
         {"renderScale", round2(pace.renderScale)}});
  }
  // Asking for the games makes them if nothing has yet, which draws from the random source, so
  // even a status request can be their first use. The const references keep the rest to reading.
  const Garden& garden = app.parts().garden();
  const BambooGrove& grove = app.parts().grove();
  j["garden"] = {{"points", garden.points},
                 {"harvested", garden.harvested},
                 {"ripe", garden.ripeCount()},
                 {"ripeValue", garden.ripeValue()},
                 {"mistedToday", garden.mistedToday()},
                 {"logs", garden.slots}};
  j["grove"] = {{"dug", grove.dug},
                {"felled", grove.felled},
                {"ready", grove.readyCount()},
                {"grown", grove.grownCount()},
                {"planting", grove.planting},
                {"unlocked", grove.unlocked},
                {"fertilizedToday", grove.fertilizedToday()}};
  return j;
}

}  // namespace pg
